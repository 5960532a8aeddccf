# engine_subsystem(NAME SOURCES ...) builds one subsystem folder as a static
# library with hidden visibility and registers it for libEngine.so.
function(engine_subsystem name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC engine_options EnginePlatform)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  set_property(GLOBAL APPEND PROPERTY ENGINE_SUBSYSTEMS ${name})
endfunction()
