#include <gtest/gtest.h>

#include "json/json.h"

namespace movra::json {
namespace {

// Pre-rendered values take the separators and counting of ordinary ones,
// in arrays and after keys alike.
TEST(JSONRawValue, WritesInPlaceOfAnOrdinaryValue) {
  std::string text;
  ASSERT_TRUE(Serialize(text, [](Writer& w) {
    return w.StartArray() && w.Int(1) && RawValue(w, R"({"a":[1,2]})", rapidjson::kObjectType) &&
           RawValue(w, "3.5", rapidjson::kNumberType) && w.StartObject() && Key(w, "k") &&
           RawValue(w, R"("v")", rapidjson::kStringType) && Key(w, "n") && w.Null() &&
           w.EndObject() && w.EndArray();
  }));
  EXPECT_EQ(text, R"([1,{"a":[1,2]},3.5,{"k":"v","n":null}])");
}

}  // namespace
}  // namespace movra::json
