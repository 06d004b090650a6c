# Writes a SANE configuration folder that enables only SANE's two pseudo
# devices: pnm (a PNM file served as a scanner) and test (test patterns,
# flatbed and feeder). Run as cmake -DDIR=folder -P write_sane_config.cmake;
# the tests point SANE_CONFIG_DIR at the folder.
if(NOT DIR)
  message(FATAL_ERROR "DIR must name the folder to write")
endif()
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
file(WRITE ${DIR}/dll.conf "pnm\ntest\n")
# The test backend's settings as shipped, but for a scan area of 340 mm
# square: at 600 dpi a page large enough to be taken for a chart sheet
# (8031 x 8031 pixels).
file(WRITE ${DIR}/test.conf
"number_of_devices 2
mode Gray
depth 8
hand-scanner false
three-pass false
three-pass-order RGB
resolution_min 1.0
resolution_max 1200.0
resolution_quant 1.0
resolution 50.0
test-picture \"Solid black\"
invert-endianess false
read-limit false
read-limit-size 1
read-delay false
read-delay-duration 1000
read-status-code \"Default\"
fuzzy-parameters false
ppl-loss 0
non-blocking false
select-fd false
enable-test-options false
geometry_min 0.0
geometry_max 340.0
geometry_quant 1.0
tl_x 0.0
tl_y 0.0
br_x 80.0
br_y 100.0
")
