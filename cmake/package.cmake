# The Debian package (scripts/package runs cpack): what `cmake --install`
# installs under /usr, depending on one of the two accounting programs and
# on the shared libraries the executable links, as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME movra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "movra developers <movra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "personal finance over a ledger or hledger journal, in a local web application")
set(CPACK_PACKAGE_DESCRIPTION
    "movra runs ledger or hledger over a plain-text double-entry journal, loads every posting
into a SQLite database, fetches the market prices of what the journal holds and serves a web
application on the local machine: net worth, returns (XIRR), asset allocation, income,
expenses, loans, capital gains and their tax, and an editor of the journal.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ledger | hledger")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Installed into the staging folder as into the prefix itself, so that the
# systemd unit names /usr/bin/movra.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
