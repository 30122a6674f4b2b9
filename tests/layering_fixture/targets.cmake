# A small tree for the layering check's own test: target b declares a, a declares nothing.
list(APPEND TARGETS a b x)
set(FOLDERS_a "src/a")
set(DEPS_a "")
set(FOLDERS_b "src/b")
set(DEPS_b "a")
set(FOLDERS_x "vornic-x")
set(DEPS_x "")
