# Libraries bound on first use. The program calls into some large shared libraries only for features
# used later, if at all (OpenSSL: FTP over TLS, the FTP servers, checking an update's signature; Qt Qml:
# the scripts of monitoring, themes, imports, Run on Many and compare), yet
# a library the program is linked with is loaded and relocated at every start. For such a library,
# vornhelm_late_bound() has scripts/late-bound-stubs write a source file that defines every function
# the library exports as a small stub: the first call of any of them opens the library (dlopen) and
# looks up that function; from then on each stub jumps straight to it, as a lazily bound call through
# the PLT would. The program then links the source file instead of the library.
#
# Only functions can be bound so: the stubs leave the library's data out, and as the library is not
# linked, a use of its data (a class's static meta-object, vtable or type information) fails the
# link. The script refuses a library that exports weak functions. x86-64 only:
# elsewhere the caller links the library as usual (VORNHELM_LATE_BOUND is false).
#
#   vornhelm_late_bound(<prefix> <output .cpp> <library file>...)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(VORNHELM_LATE_BOUND TRUE)
else()
    set(VORNHELM_LATE_BOUND FALSE)
endif()

function(vornhelm_late_bound prefix output)
    set(libraries "")
    foreach(library ${ARGN})
        get_filename_component(real ${library} REALPATH)
        list(APPEND libraries ${real})
    endforeach()
    get_filename_component(folder ${output} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_SOURCE_DIR}/scripts/late-bound-stubs ${prefix} ${output} ${libraries}
        DEPENDS ${CMAKE_SOURCE_DIR}/scripts/late-bound-stubs ${libraries}
        COMMENT "Writing the late-bound stubs of ${prefix}"
        VERBATIM)
endfunction()
