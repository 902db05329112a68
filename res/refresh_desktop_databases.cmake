# Run by cmake --install: refreshes the MIME and desktop databases of the
# prefix installed into, so that file managers know the FRM type and open
# FRM files with the program. A staged install (DESTDIR) leaves them
# to the package's own triggers; without the tools there is nothing to do.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
if(IS_ABSOLUTE "${TORVEX_INSTALL_DATADIR}")
  set(datadir "${TORVEX_INSTALL_DATADIR}")
else()
  set(datadir "${CMAKE_INSTALL_PREFIX}/${TORVEX_INSTALL_DATADIR}")
endif()

find_program(UPDATE_MIME_DATABASE update-mime-database)
if(UPDATE_MIME_DATABASE)
  message(STATUS "Updating the MIME database: ${datadir}/mime")
  execute_process(COMMAND "${UPDATE_MIME_DATABASE}" "${datadir}/mime" COMMAND_ERROR_IS_FATAL ANY)
endif()
find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
if(UPDATE_DESKTOP_DATABASE)
  message(STATUS "Updating the desktop database: ${datadir}/applications")
  execute_process(COMMAND "${UPDATE_DESKTOP_DATABASE}" -q "${datadir}/applications"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
