# The Debian package of the supervisor and its simulators (scripts/package builds it).
# The programs go to bin, their pictures, schema scripts and sample settings to
# share/zelt, where an installed zelt looks for them (ProgramDataFolder).
include(GNUInstallDirs)

# Packaging builds only the programs (scripts/package), not the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS zelt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(program cncsim cnctool sapsim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
set(ZELT_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/zelt)
if(EXISTS ${PROJECT_SOURCE_DIR}/assets/BMP)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/BMP DESTINATION ${ZELT_DATA_DESTINATION})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/db/ DESTINATION ${ZELT_DATA_DESTINATION}/db)
install(FILES ${PROJECT_SOURCE_DIR}/config/Brya.ini DESTINATION ${ZELT_DATA_DESTINATION}/config)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sim/sap/data/ DESTINATION ${ZELT_DATA_DESTINATION}/sim/sap)
install(FILES ${PROJECT_SOURCE_DIR}/sim/cnc/cell-state.txt DESTINATION ${ZELT_DATA_DESTINATION}/sim/cnc)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/zelt.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/zelt.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The service of one cell (zelt@NAME.service), in systemd's folder of packaged units.
install(FILES "${PROJECT_SOURCE_DIR}/packaging/zelt@.service" DESTINATION lib/systemd/system)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ZELT")
set(CPACK_PACKAGE_CONTACT "ZELT developers <zelt@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cell supervisor of a CNC turning machine with a pallet system")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the programs link are found by dpkg-shlibdeps; what is loaded at run time
# (database drivers, the window system plugin, the font of the windows) is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, libqt6sql6-psql, libqt6sql6-odbc, qt6-qpa-plugins, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc, xdg-utils")
include(CPack)
