# The project's version, from project(), is the only one: the programs read it
# from this generated header, the package takes it from CPack.
configure_file(${CMAKE_CURRENT_LIST_DIR}/vazi_version.h.in
  ${PROJECT_BINARY_DIR}/generated/vazi_version.h @ONLY)
add_library(vazi_version INTERFACE)
target_include_directories(vazi_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
