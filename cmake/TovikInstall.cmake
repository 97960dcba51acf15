# What `cmake --install` puts under the prefix, and the package files a host project finds it by:
#   lib/libTovikSDK.so.1.5.3, lib/libTovikPlatform.so.1.5.3 (SONAME .so.1) and their links; a Debug
#     build names them libTovikSDKd / libTovikPlatformd, so a Debug and a Release install share a
#     prefix and each configuration's imported targets find their own files;
#   include/TovikSDK/*.h           the public headers ("TovikSDK/Tovik.h");
#   include/TovikSDK/platform/     the stand-in platform's headers a host builds its screens with
#                                  ("TovikSDK/platform/ui/View.h");
#   share/TovikSDK/resources/      what the library reads at run time;
#   lib/cmake/TovikSDK/            find_package(TovikSDK CONFIG) -> TovikSDK::TovikSDK;
#   lib/pkgconfig/tovik-sdk.pc     pkg-config tovik-sdk (a Debug build: tovik-sdkd.pc).
# Component DemoSupport, installed only when asked for (cmake --install <build> --component
# DemoSupport), only for examples/demo: the library internals (TovikSDK::Internals) and the local
# stand-in services (TovikSDK::DevServer) as static libraries, with the internal and wire headers the
# demo looks into under include/TovikSDK/demo-support/. Host apps never need it.
# Every path in the package files is relative to the prefix, so an installed tree can be moved.
include(CMakePackageConfigHelpers)

set(TOVIK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/TovikSDK)
set(TOVIK_INSTALL_RESOURCEDIR ${CMAKE_INSTALL_DATADIR}/TovikSDK/resources)

# The installed library looks for its resources relative to its own folder.
file(RELATIVE_PATH TOVIK_RESOURCES_FROM_LIBDIR /prefix/${CMAKE_INSTALL_LIBDIR} /prefix/${TOVIK_INSTALL_RESOURCEDIR})
target_compile_definitions(TovikPlatformObjects PRIVATE TOVIK_RESOURCES_FROM_LIBDIR="${TOVIK_RESOURCES_FROM_LIBDIR}")
# The build tree keeps the shared libraries and the resources as the prefix does, so that a host that
# adds this tree with add_subdirectory runs with the library's resources too.
set_target_properties(TovikPlatform TovikSDK PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR})
get_filename_component(TOVIK_BUILD_RESOURCE_PARENT ${PROJECT_BINARY_DIR}/${TOVIK_INSTALL_RESOURCEDIR} DIRECTORY)
file(MAKE_DIRECTORY ${TOVIK_BUILD_RESOURCE_PARENT})
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/resources ${PROJECT_BINARY_DIR}/${TOVIK_INSTALL_RESOURCEDIR} SYMBOLIC)

set_target_properties(TovikPlatform TovikSDK PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
  # libTovikSDK finds libTovikPlatform beside it once installed.
  INSTALL_RPATH "$ORIGIN")
set_target_properties(TovikPlatform TovikSDK TovikSDKInternals TovikDevServer PROPERTIES DEBUG_POSTFIX d)
set_target_properties(TovikSDK PROPERTIES EXPORT_NAME TovikSDK)
set_target_properties(TovikPlatform PROPERTIES EXPORT_NAME TovikPlatform)
set_target_properties(TovikDevServer PROPERTIES EXPORT_NAME DevServer)
set_target_properties(TovikSDKInternals PROPERTIES EXPORT_NAME Internals)

install(TARGETS TovikPlatform TovikSDK EXPORT TovikSDKTargets COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)
install(EXPORT TovikSDKTargets NAMESPACE TovikSDK:: DESTINATION ${TOVIK_INSTALL_CMAKEDIR} COMPONENT Development)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/TovikSDK DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Development FILES_MATCHING PATTERN "*.h")
# The platform's headers, less the two that only its media implementation includes (they pull in
# libavcodec's own headers).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/platform DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/TovikSDK
  COMPONENT Development FILES_MATCHING PATTERN "*.h"
  PATTERN "VideoEncoding.h" EXCLUDE PATTERN "MediaLibraryLog.h" EXCLUDE
  # The dispatch module's own parts; no public header includes them.
  PATTERN "BlockInvoker.h" EXCLUDE PATTERN "DelayedBlockScheduler.h" EXCLUDE PATTERN "TimerState.h" EXCLUDE
  PATTERN "WorkerPool.h" EXCLUDE)
# A host reaches every installed header as <TovikSDK/...>, and the package puts only the include folder
# itself on the include path (a "platform/ui/Window.h" of the host's own never meets the platform's).
# In the tree the platform's headers include each other as "platform/..."; installed, that becomes
# "TovikSDK/platform/...".
install(CODE "set(TOVIK_INSTALLED_PLATFORM_HEADERS \"${CMAKE_INSTALL_INCLUDEDIR}/TovikSDK/platform\")"
  COMPONENT Development)
install(CODE [[
  if(NOT IS_ABSOLUTE "${TOVIK_INSTALLED_PLATFORM_HEADERS}")
    set(TOVIK_INSTALLED_PLATFORM_HEADERS "${CMAKE_INSTALL_PREFIX}/${TOVIK_INSTALLED_PLATFORM_HEADERS}")
  endif()
  file(GLOB_RECURSE _tovik_headers "$ENV{DESTDIR}${TOVIK_INSTALLED_PLATFORM_HEADERS}/*.h")
  foreach(_tovik_header IN LISTS _tovik_headers)
    file(READ "${_tovik_header}" _tovik_text)
    string(REPLACE "#include \"platform/" "#include \"TovikSDK/platform/" _tovik_prefixed "${_tovik_text}")
    if(NOT _tovik_prefixed STREQUAL _tovik_text)
      file(WRITE "${_tovik_header}" "${_tovik_prefixed}")
    endif()
  endforeach()
]] COMPONENT Development)

# The folder always exists once installed (the library looks for it); its contents come from
# resources/ when the tree has one (OPTIONAL: whether it exists is seen at install time).
install(DIRECTORY DESTINATION ${TOVIK_INSTALL_RESOURCEDIR} COMPONENT Runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${TOVIK_INSTALL_RESOURCEDIR} COMPONENT Runtime OPTIONAL)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TovikSDKConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/TovikSDKConfig.cmake INSTALL_DESTINATION ${TOVIK_INSTALL_CMAKEDIR}
  PATH_VARS TOVIK_INSTALL_RESOURCEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/TovikSDKConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/TovikSDKConfig.cmake ${PROJECT_BINARY_DIR}/package/TovikSDKConfigVersion.cmake
  DESTINATION ${TOVIK_INSTALL_CMAKEDIR} COMPONENT Development)

file(RELATIVE_PATH TOVIK_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TOVIK_PC_TO_PREFIX "${TOVIK_PC_TO_PREFIX}")
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(TOVIK_LIB_POSTFIX d)
else()
  set(TOVIK_LIB_POSTFIX "")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/tovik-sdk.pc.in ${PROJECT_BINARY_DIR}/package/tovik-sdk${TOVIK_LIB_POSTFIX}.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/tovik-sdk${TOVIK_LIB_POSTFIX}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Development)

# --- DemoSupport -------------------------------------------------------------------------------------
install(TARGETS TovikSDKInternals TovikDevServer EXPORT TovikSDKDemoSupportTargets COMPONENT DemoSupport
  EXCLUDE_FROM_ALL ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT TovikSDKDemoSupportTargets NAMESPACE TovikSDK:: DESTINATION ${TOVIK_INSTALL_CMAKEDIR}
  COMPONENT DemoSupport EXCLUDE_FROM_ALL)
set(TOVIK_DEMO_SUPPORT_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/TovikSDK/demo-support)
foreach(part EventMarker MaskingPreview capture core devtools facade feedback recording)
  if(EXISTS ${PROJECT_SOURCE_DIR}/src/${part})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/${part} DESTINATION ${TOVIK_DEMO_SUPPORT_INCLUDEDIR}
      COMPONENT DemoSupport EXCLUDE_FROM_ALL FILES_MATCHING PATTERN "*.h")
  endif()
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/devserver DESTINATION ${TOVIK_DEMO_SUPPORT_INCLUDEDIR}
  COMPONENT DemoSupport EXCLUDE_FROM_ALL FILES_MATCHING PATTERN "*.h")
if(PROTO_FILES)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/generated/proto DESTINATION ${TOVIK_DEMO_SUPPORT_INCLUDEDIR}
    COMPONENT DemoSupport EXCLUDE_FROM_ALL FILES_MATCHING PATTERN "*.pb.h")
endif()
