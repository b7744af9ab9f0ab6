# Sourced by the end-to-end scripts: the build folder, a test built when it is missing, and a run on a real X
# display (Xvfb).
BUILD_DIR=${BUILD_DIR:-build}

# e2e_build TARGET: builds the test (Debug) when its binary is missing.
e2e_build() {
    if [ ! -x "$BUILD_DIR/bin/$1" ]; then
        cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug
        cmake --build "$BUILD_DIR" --target "$1" -j"$(nproc)"
    fi
}

# e2e_xvfb COMMAND...: runs the command on the xcb platform under Xvfb.
e2e_xvfb() {
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
}
