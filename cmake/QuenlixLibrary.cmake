# quenlix_add_area(NAME DIR [DEPS ...]): one static library per source folder, made of every
# .cpp/.h file in it. A folder that does not exist yet or holds no .cpp file yet defines no
# target, so areas can grow independently. Every dependency must be a target that exists: a
# missing one is a configuration error, never a silently smaller library.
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
        return()
    endif()
    quenlix_require_targets("area ${name}" ${ARG_DEPS})
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS
        QUENLIX_WEB_BASE="${QUENLIX_WEB_BASE}")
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
