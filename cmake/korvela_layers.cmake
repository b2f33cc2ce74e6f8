# korvela_layer(<target> FOLDERS <folder>... [QT] [EXCLUDE <file name>...]
#               [INTERNAL <header name>...])
#
# A static library of every .cpp/.h in the folders (paths from the project's root), built
# with the project's warnings. Its headers are included by folder ("record/survey_response.h")
# through an include root made for the target in the build tree: a directory that holds a
# link to each of its folders and nothing else. Linking the target puts that root on the
# include path, so a target sees exactly the folders of what it links.
#
# INTERNAL names headers that only the library itself may include: its root then holds a
# folder with a link to each other header instead of a link to the whole folder, and a second
# root with every header is the library's own. Its tests and tools that must reach inside
# link <target>_internals for that root.
#
# Where the file system makes no symbolic links (Windows without developer mode), the root
# is the folders' parent instead: the build works, without the check.
function(korvela_layer target)
  cmake_parse_arguments(ARG "QT" "" "FOLDERS;EXCLUDE;INTERNAL" ${ARGN})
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
    set(whole ${root})
    if(ARG_INTERNAL)
      set(whole ${CMAKE_BINARY_DIR}/include_roots/${target}_internals)
    endif()
    file(MAKE_DIRECTORY ${whole})
    if(NOT IS_SYMLINK ${whole}/${name})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${whole}/${name} SYMBOLIC RESULT failed)
      if(failed)
        message(STATUS "${target}: no symbolic link for ${folder} (${failed}); its includes go unchecked")
        list(APPEND roots ${parent})
        set(whole)
        continue()
      endif()
    endif()
    if(ARG_INTERNAL)
      # Only the headers others may include, each a link of its own, in a real folder (a
      # build tree from before may hold a link to the whole folder there).
      file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${folder}
        ${PROJECT_SOURCE_DIR}/${folder}/*.h)
      list(REMOVE_ITEM headers ${ARG_INTERNAL})
      if(IS_SYMLINK ${root}/${name})
        file(REMOVE ${root}/${name})
      endif()
      file(MAKE_DIRECTORY ${root}/${name})
      file(GLOB linked RELATIVE ${root}/${name} ${root}/${name}/*)
      foreach(old IN LISTS linked)
        if(NOT old IN_LIST headers)
          file(REMOVE ${root}/${name}/${old})
        endif()
      endforeach()
      foreach(header IN LISTS headers)
        if(NOT IS_SYMLINK ${root}/${name}/${header})
          file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${header} ${root}/${name}/${header}
            SYMBOLIC)
        endif()
      endforeach()
    endif()
    list(APPEND roots ${root})
  endforeach()
  list(REMOVE_DUPLICATES roots)
  add_library(${target} STATIC ${sources})
  if(ARG_INTERNAL)
    add_library(${target}_internals INTERFACE)
    target_link_libraries(${target}_internals INTERFACE ${target})
    if(whole)
      target_include_directories(${target}_internals INTERFACE ${whole})
      target_include_directories(${target} PRIVATE ${whole})
    endif()
  endif()
  target_include_directories(${target} PUBLIC ${roots})
  target_compile_options(${target} PRIVATE ${KORVELA_WARNINGS})
  if(NOT ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  endif()
endfunction()
