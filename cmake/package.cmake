# `make package`: a Debian package of what `cmake --install` installs. The libraries it
# depends on are read off the program by dpkg-shlibdeps; the emoji font draws the theme
# button, node runs the site's script after a publish, and git commits, pushes and pulls.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmoor)
set(CPACK_PACKAGE_VENDOR "The Quillmoor developers")
set(CPACK_PACKAGE_CONTACT "The Quillmoor developers <developers@quillmoor.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Run a bilingual Markdown blog and its LinkedIn posts")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmoor lists, previews, writes, edits and publishes the posts of a French and English Markdown blog that lives in a folder on disk, and the LinkedIn posts that promote it.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quillmoor.org")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji, fonts-dejavu-core, nodejs, git")
include(CPack)
