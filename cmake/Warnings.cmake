# Warning flags for the project's own targets (never for third-party code).
function(ostravelpin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
                                           -Wnull-dereference -Wformat=2)
  # GCC 12 reports -Wnull-dereference and -Wrestrict inside libstdc++'s own inlined stream and
  # string code once the optimiser runs; those reports are about the library, not our code.
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Wno-null-dereference -Wno-restrict>)
  if(OSTRAVELPIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
