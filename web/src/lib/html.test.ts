import { describe, expect, it } from "vitest";
import { safeMarkup } from "./html";

describe("markup of the diagnosis", () => {
  it.each([
    [
      "<b>Assets:Checking</b> account went negative",
      "<b>Assets:Checking</b> account went negative",
    ],
    ["a <br />b<br>c", "a <br>b<br>c"],
    ["<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"],
    ['<b onclick="x()">y</b>', "&lt;b onclick=&quot;x()&quot;&gt;y</b>"],
    ["<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"],
    ["Tom & Jerry's <3", "Tom &amp; Jerry&#39;s &lt;3"],
    ["&lt;b&gt; stays text", "&amp;lt;b&amp;gt; stays text"],
  ])("%s", (text, html) => {
    expect(safeMarkup(text)).toBe(html);
  });
});
