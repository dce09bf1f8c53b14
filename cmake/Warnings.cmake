# Warning flags for the project's own targets (never for third-party code).
function(ostravelpin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
                                           -Wnull-dereference -Wformat=2)
  if(OSTRAVELPIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
