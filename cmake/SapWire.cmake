# One half of the SAP wire contract, generated at build time from the one interface
# header into <binary dir>/gsoap: CLIENT for the supervisor, SERVER for the simulator.
# -1 SOAP 1.1, -t xsi:type on every value (RPC/encoded peers expect it), -C/-S one
# side only, -L no sample libraries, -x no sample messages.
# Sets <prefix>_DIR (include folder) and <prefix>_FILES (sources to compile).
pkg_check_modules(GSOAP REQUIRED IMPORTED_TARGET gsoap++)
find_program(SOAPCPP2 soapcpp2 REQUIRED)

function(zelt_generate_sap_wire side prefix)
  set(wire ${PROJECT_SOURCE_DIR}/src/sap/ISapInterface1.gsoap)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/gsoap)
  if(side STREQUAL "CLIENT")
    set(flag -C)
    set(side_source ${dir}/soapClient.cpp)
  else()
    set(flag -S)
    set(side_source ${dir}/soapServer.cpp)
  endif()
  set(files ${dir}/soapC.cpp ${side_source} ${dir}/soapH.h ${dir}/soapStub.h ${dir}/ISapInterface.nsmap)
  add_custom_command(
    OUTPUT ${files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${SOAPCPP2} -1 -t ${flag} -L -x -d ${dir} ${wire}
    DEPENDS ${wire}
    COMMENT "Generating the SAP service ${side} code"
    VERBATIM)
  set_source_files_properties(${dir}/soapC.cpp ${side_source}
    PROPERTIES COMPILE_OPTIONS "-w" SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
  set(${prefix}_DIR ${dir} PARENT_SCOPE)
  set(${prefix}_FILES ${files} PARENT_SCOPE)
endfunction()
