# The Debian package, made by CPack from the install rules (scripts/package).
# Only meaningful with the window: the package is the desktop program.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrani)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrani")
set(CPACK_PACKAGE_CONTACT "${KESTRANI_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop tool that turns wholesale offers into listing packages")
set(CPACK_PACKAGE_DESCRIPTION
  "Kestrani collects product offers from a wholesale marketplace into an item\n"
  "list (single offers, a shop category or a whole shop) and writes an import\n"
  "package for a listing assistant, with the offers' main and description\n"
  "pictures downloaded beside it.\n"
  "\n"
  "The package holds the desktop program (kestrani), the same engine without a\n"
  "window (kestrani-cli) and a marketplace simulator on 127.0.0.1\n"
  "(kestrani-market) that lets everything run on this machine: kestrani --demo\n"
  "or kestrani-cli demo.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # kestrani_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTRANI_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# The libraries come from dpkg-shlibdeps over the programs; the window's Chinese
# texts need a CJK font, and Qt's own dialogs and menus speak Chinese through
# Qt's translations (qtbase_zh_CN.qm).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
