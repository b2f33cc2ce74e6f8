# Cross build of the whole program for 64-bit Windows against a Qt built for MinGW-w64
# (scripts/build-qt-windows prints its folder; pass it as KORVELA_QT_WINDOWS). Qt is DLLs that
# share the MinGW runtime with the program, so nothing is linked statically.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "")

if(NOT KORVELA_QT_WINDOWS)
  set(KORVELA_QT_WINDOWS $ENV{KORVELA_QT_WINDOWS})
endif()
if(NOT KORVELA_QT_WINDOWS)
  message(FATAL_ERROR "Set KORVELA_QT_WINDOWS to a Qt built by scripts/build-qt-windows")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVELA_QT_WINDOWS)
list(APPEND CMAKE_FIND_ROOT_PATH ${KORVELA_QT_WINDOWS})
list(APPEND CMAKE_PREFIX_PATH ${KORVELA_QT_WINDOWS})
# The host's Qt 6.4.2 runs moc, rcc and uic.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
