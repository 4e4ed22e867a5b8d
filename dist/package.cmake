# The Debian package, made by `cpack -G DEB` in the build folder from the install above
# (scripts/package.sh). Its dependencies are the shared libraries the game and its video
# encoder module really link, found by dpkg-shlibdeps, and SDL2, which the game opens itself. Debian keeps games in /usr/games: configure the package's build
# with -DCMAKE_INSTALL_BINDIR=games (the data stay in /usr/share/vexalune).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexalune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Vexalune developers <vexalune@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game of the MS-DOS era: shoot the falling meteors")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "A small 320x200 VGA arcade game from the MS-DOS era, running on a\n"
       "virtual PC of its own. Your ship sits at the bottom of the screen;\n"
       "meteors fall in rows of one to three, in six columns. Shoot them\n"
       "before one reaches the ship's line. A tracker tune loops in the\n"
       "background.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL2 is opened on first use (sdl/sdl_library.h), so dpkg-shlibdeps does not see it: named
# here, at the version of the newest function the program calls (SDL_ResetHint, 2.24).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.24.0)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
