# korvela_layer(<target> FOLDERS <folder>... [QT] [EXCLUDE <file name>...])
#
# A static library of every .cpp/.h in the folders (paths from the project's root), built
# with the project's warnings. Its headers are included by folder ("record/survey_response.h")
# through an include root made for the target in the build tree: a directory that holds a
# link to each of its folders and nothing else. Linking the target puts that root on the
# include path, so a target sees exactly the folders of what it links.
#
# Where the file system makes no symbolic links (Windows without developer mode), the root
# is the folders' parent instead: the build works, without the check.
function(korvela_layer target)
  cmake_parse_arguments(ARG "QT" "" "FOLDERS;EXCLUDE" ${ARGN})
  set(sources)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  set(roots)
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp
      ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    foreach(name IN LISTS ARG_EXCLUDE)
      list(FILTER found EXCLUDE REGEX ".*/${name}$")
    endforeach()
    list(APPEND sources ${found})
    get_filename_component(name ${folder} NAME)
    get_filename_component(parent ${PROJECT_SOURCE_DIR}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${root})
    if(NOT IS_SYMLINK ${root}/${name})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${name} SYMBOLIC RESULT failed)
      if(failed)
        message(STATUS "${target}: no symbolic link for ${folder} (${failed}); its includes go unchecked")
        list(APPEND roots ${parent})
        continue()
      endif()
    endif()
    list(APPEND roots ${root})
  endforeach()
  list(REMOVE_DUPLICATES roots)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${roots})
  target_compile_options(${target} PRIVATE ${KORVELA_WARNINGS})
  if(NOT ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  endif()
endfunction()
