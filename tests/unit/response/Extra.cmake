# The receipt tests print through the real txt2pdf next to the test program.
add_dependencies(${target} txt2pdf)
