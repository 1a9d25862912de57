# cmake -DPROGRAM=<zpfuzz> -DNAMES=<fuzz_a;fuzz_b;...> -P fuzz_links.cmake
# Links the program once per target name in its own folder (hard links: the
# program run under that name runs that target) and removes every other
# fuzz_* file there: the separate programs of an older build, or targets since
# renamed, which the scripts would otherwise still run.
cmake_minimum_required(VERSION 3.25)
get_filename_component(folder "${PROGRAM}" DIRECTORY)
file(GLOB present LIST_DIRECTORIES false "${folder}/fuzz_*")
foreach(path IN LISTS present)
  get_filename_component(name "${path}" NAME)
  if(NOT name IN_LIST NAMES)
    file(REMOVE "${path}")
  endif()
endforeach()
foreach(name IN LISTS NAMES)
  file(REMOVE "${folder}/${name}")
  file(CREATE_LINK "${PROGRAM}" "${folder}/${name}")
endforeach()
