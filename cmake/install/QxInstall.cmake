# Install rules: the shared library (versioned, stripped in optimised builds
# with its debug information kept apart), the public headers, a pkg-config
# file and a CMake package with the imported target QxLvDetect::QxLvDetect.
#   cmake --install <build> --prefix <dir>      (or: make install PREFIX=<dir>)
include(CMakePackageConfigHelpers)
set(QX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QxLvDetect)

install(TARGETS QxLvDetect EXPORT QxLvDetectTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)
install(FILES ${CMAKE_SOURCE_DIR}/include/QxLvDetect.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/QxLv DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

# Optimised builds ship stripped; the debug information goes to .debug/.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT QX_SANITIZE AND NOT QX_FUZZ)
  find_program(QX_OBJCOPY NAMES objcopy REQUIRED)
  find_program(QX_STRIP NAMES strip REQUIRED)
  set(QX_LIB_FILE "$<TARGET_FILE_NAME:QxLvDetect>")
  install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\"
      \"-DLIB=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/${QX_LIB_FILE}\"
      -DOBJCOPY=${QX_OBJCOPY} -DSTRIP=${QX_STRIP} -P ${CMAKE_SOURCE_DIR}/cmake/install/QxStripInstalled.cmake
      RESULT_VARIABLE rc)
    if(rc)
      message(FATAL_ERROR \"stripping the installed library failed\")
    endif()")
endif()

# pkg-config: relocatable (paths relative to the .pc file).
file(RELATIVE_PATH QX_PC_UP "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
string(REGEX REPLACE "/$" "" QX_PC_UP "${QX_PC_UP}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/install/QxLvDetect.pc.in ${CMAKE_BINARY_DIR}/QxLvDetect.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/QxLvDetect.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# CMake package.
install(EXPORT QxLvDetectTargets NAMESPACE QxLvDetect:: DESTINATION ${QX_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/install/QxLvDetectConfig.cmake.in
  ${CMAKE_BINARY_DIR}/QxLvDetectConfig.cmake INSTALL_DESTINATION ${QX_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QxLvDetectConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/QxLvDetectConfig.cmake ${CMAKE_BINARY_DIR}/QxLvDetectConfigVersion.cmake
  DESTINATION ${QX_CMAKE_DIR})
