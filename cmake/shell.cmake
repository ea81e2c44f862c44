# The desktop program: GTK 3 + WebKitGTK 4.1 window around the core.
# (Filled in by the shell work.)
