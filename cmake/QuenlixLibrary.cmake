# quenlix_add_area(NAME DIR [DEPS ...]): one static library per source folder, made of every
# .cpp/.h file in it. A folder that is missing or holds no .cpp file, and a dependency that is
# not a target, stop the configuration: a library never goes missing or shrinks silently, and
# neither do the programs and tests that need it.
function(quenlix_add_area name dir)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    set(has_cpp FALSE)
    foreach(f IN LISTS sources)
        if(f MATCHES "\\.cpp$")
            set(has_cpp TRUE)
        endif()
    endforeach()
    if(NOT has_cpp)
        message(FATAL_ERROR "area ${name}: ${CMAKE_CURRENT_SOURCE_DIR}/${dir} holds no .cpp file")
    endif()
    quenlix_require_targets("area ${name}" ${ARG_DEPS})
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY QUENLIX_AREAS ${name})
endfunction()

# quenlix_link_areas(TARGET SCOPE PREFIX): links every area made so far whose name starts with
# PREFIX (core_, gui_), so that an area joins its library as soon as its folder has sources.
function(quenlix_link_areas target scope prefix)
    get_property(areas GLOBAL PROPERTY QUENLIX_AREAS)
    foreach(area IN LISTS areas)
        string(FIND "${area}" "${prefix}" at)
        if(at EQUAL 0)
            target_link_libraries(${target} ${scope} ${area})
        endif()
    endforeach()
endfunction()

# quenlix_require_targets(WHAT names...): stops the configuration when any name is not a target.
function(quenlix_require_targets what)
    foreach(d IN LISTS ARGN)
        if(NOT TARGET ${d})
            message(FATAL_ERROR "${what} needs ${d}, which is not a target of this build")
        endif()
    endforeach()
endfunction()
