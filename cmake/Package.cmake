# What "cmake --install" puts where, and the packages cpack makes of it: a
# Debian package of the Linux build, a .zip of each Windows build.
include(GNUInstallDirs)

set(programs lockbench)
foreach(lock ${LOCKBENCH_LOCK_VARIANTS})
  list(APPEND programs lockbench-${lock})
endforeach()
list(APPEND programs ${LOCKBENCH_TRIAL_PROGRAMS})
if(TARGET lockbench-report)
  list(APPEND programs lockbench-report)
endif()

if(WIN32)
  # A Windows user unpacks the .zip and runs the programs where they are.
  install(TARGETS ${programs} RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
else()
  install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # record looks for its finish-time observer in ../lib/lockbench from its own folder.
  if(TARGET lockbench-finish-observer)
    install(TARGETS lockbench-finish-observer LIBRARY DESTINATION lib/lockbench)
  endif()
  install(FILES ${LOCKBENCH_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME lockbench)
set(CPACK_PACKAGE_VENDOR "the lockbench developers")
set(CPACK_PACKAGE_CONTACT "the lockbench developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lock contention benchmark, with its report tool")
set(CPACK_PACKAGE_DESCRIPTION
    "lockbench measures how long a fixed amount of lock-protected work takes when 1 to 8 "
    "threads contend for one process-local lock. lockbench-report reads, records, "
    "summarises, compares and charts its reports, and writes them as Google Benchmark JSON.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME lockbench-${PROJECT_VERSION}-windows-x86)
  else()
    set(CPACK_PACKAGE_FILE_NAME lockbench-${PROJECT_VERSION}-windows-x64)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The C and C++ libraries' versions, read off the executables by
  # dpkg-shlibdeps (dpkg-dev) with file(1); without them, the libraries alone.
  find_program(LOCKBENCH_SHLIBDEPS dpkg-shlibdeps)
  find_program(LOCKBENCH_FILE file)
  if(LOCKBENCH_SHLIBDEPS AND LOCKBENCH_FILE)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
    message(STATUS "dpkg-shlibdeps or file not found (Debian: dpkg-dev, file): the Debian "
                   "package names its libraries without their versions")
  endif()
  # chart and compare -o draw with gnuplot; compare.py reads the json output.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS gnuplot-nox)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libbenchmark-tools, python3-scipy")
endif()
include(CPack)
