# What the root build and the projects of their own in fuzz/ and tests/concurrency/ share: the
# language, the warnings, and the libraries the host supplies (found here, named by their targets).
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

option(KOLVU_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # get_providers returns a C++ type with C linkage, as the host's loader expects: clang warns.
  add_compile_options(-Wno-return-type-c-linkage)
endif()
if(KOLVU_WERROR)
  add_compile_options(-Werror)
endif()

find_package(jsoncpp CONFIG REQUIRED)
find_package(yaml-cpp CONFIG REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(Threads REQUIRED)

# Newer yaml-cpp packages name their target yaml-cpp::yaml-cpp, older ones yaml-cpp.
if(TARGET yaml-cpp::yaml-cpp)
  set(KOLVU_YAMLCPP_TARGET yaml-cpp::yaml-cpp)
else()
  set(KOLVU_YAMLCPP_TARGET yaml-cpp)
endif()
