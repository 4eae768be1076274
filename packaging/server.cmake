# The package nelavi-server: the server of the shared best list, its systemd unit (an
# unprivileged user made by systemd, the list in /var/lib/nelavi-server, listening on
# 127.0.0.1:8090), the maintainer scripts that enable and start it, its manual page, the
# documentation with docs/server.md, the copyright file and a changelog of its own. Included
# by the top CMakeLists.txt where it sets up the packages; nothing here when the tree has no
# nelavi-server target.
if(NOT TARGET nelavi-server)
  return()
endif()

set(NELAVI_SYSTEMD_UNITDIR lib/systemd/system CACHE PATH "Where the systemd unit is installed, under the prefix")
set(SERVER_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging/server)
# The game of the other package replays each recording; the list is one SQLite file in the
# state directory.
set(NELAVI_SERVER_EXEC "${CMAKE_INSTALL_FULL_BINDIR}/nelavi-server --listen 127.0.0.1:8090 --database sqlite:/var/lib/nelavi-server/results.sqlite --game ${CMAKE_INSTALL_PREFIX}/${NELAVI_INSTALL_GAMESDIR}/nelavi")
configure_file(${SERVER_DIR}/nelavi-server.service ${CMAKE_CURRENT_BINARY_DIR}/nelavi-server.service @ONLY)

set(SERVER_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/nelavi-server.8)
add_custom_command(OUTPUT ${SERVER_MAN_PAGE}.gz
                   COMMAND ${CMAKE_COMMAND} -DSERVER=$<TARGET_FILE:nelavi-server> -DVERSION=${PROJECT_VERSION}
                           -DOUTPUT=${SERVER_MAN_PAGE} -P ${SERVER_DIR}/man.cmake
                   COMMAND gzip -9nf ${SERVER_MAN_PAGE}
                   DEPENDS nelavi-server ${SERVER_DIR}/man.cmake COMMENT "The server's manual page from its --help")
set(SERVER_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/server-changelog/changelog)
add_custom_command(OUTPUT ${SERVER_CHANGELOG}.gz
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/server-changelog
                   COMMAND ${CMAKE_COMMAND} -DMETAINFO=${METAINFO} -DPACKAGE=nelavi-server
                           -DMAINTAINER=${NELAVI_MAINTAINER} -DOUTPUT=${SERVER_CHANGELOG}
                           -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.cmake
                   COMMAND gzip -9nf ${SERVER_CHANGELOG}
                   DEPENDS ${METAINFO} packaging/changelog.cmake COMMENT "The server's changelog" VERBATIM)
# Compressed, as Debian's policy asks of documentation over 4 KB.
set(SERVER_DOC ${CMAKE_CURRENT_BINARY_DIR}/server-doc/server.md.gz)
add_custom_command(OUTPUT ${SERVER_DOC}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/server-doc
                   COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/docs/server.md > ${SERVER_DOC}
                   DEPENDS docs/server.md COMMENT "Compressing the server's documentation" VERBATIM)
add_custom_target(server_install_files ALL DEPENDS nelavi-server ${SERVER_MAN_PAGE}.gz ${SERVER_CHANGELOG}.gz ${SERVER_DOC})
add_dependencies(install_files server_install_files)

install(TARGETS nelavi-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/nelavi-server.service DESTINATION ${NELAVI_SYSTEMD_UNITDIR} COMPONENT server)
install(FILES ${SERVER_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT server)
install(FILES packaging/copyright ${SERVER_CHANGELOG}.gz ${SERVER_DOC}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nelavi-server COMPONENT server)

list(APPEND CPACK_COMPONENTS_ALL server)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME nelavi-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# The server replays each recording with the game's own program, of the very same version.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "nelavi (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_SERVER_DESCRIPTION
"server of a shared best list for Nelavi, proved by replays
nelavi-server keeps a best list of the game Nelavi shared by many machines.
It takes the recording of a game over HTTP, replays it headless within bounds
of game time, wall time and memory, and ranks the result the replay gives,
never the one the recording claims. It keeps the list in SQLite, or in
PostgreSQL for several servers, and shows it as a page in the game's look.

The systemd unit runs it as an unprivileged user of its own, listening on
127.0.0.1:8090, with the list in /var/lib/nelavi-server.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${SERVER_DIR}/postinst ${SERVER_DIR}/prerm ${SERVER_DIR}/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
