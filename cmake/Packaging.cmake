# The Debian package: `make deb` runs CPack's DEB generator on a Release
# build without tests. Dependencies come from dpkg-shlibdeps (dpkg-dev) on the
# installed programs, so they follow what the programs really link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pidlab)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "pidlab developers")
# A neutral address on a documentation-only domain; the same one signs
# data/changelog.
set(CPACK_PACKAGE_CONTACT "pidlab developers <pidlab@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's fixed layout is designed for the metrics of Liberation Sans;
# with another sans serif some captions and the board status are cut, so it
# is a dependency (lab images are often installed without recommends).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
# The postinst makes the group pidlab (the limits file's real-time priority)
# and reloads the udev rules and replays the boards' events, so a board
# already plugged in works without replugging. The limits file in /etc is
# the administrator's to change: a conffile.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/data/postinst ${PROJECT_SOURCE_DIR}/data/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The first line is the short description, the rest the long one (lines of at
# most 80 characters; a lone "." separates paragraphs).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "laboratory and teaching tool for digital PID control
A window closes a discrete PID loop once per sampling period, around a
real process wired to a USB data-acquisition board or around a built-in
simulated process (a gain with two lags, a fractional dead time, noise and
A/D quantisation), and lets students and teachers tune, watch, log,
identify and re-tune that loop: strip chart, bars, a listing of all
variables, parameter files, a data log, an open-loop step test with a
tuning proposal, and pole placement.
.
pidlab-k8055 drives the K8055 (VM110) board and pidlab-vm167 the VM167
board; both run on the simulated process without a board. pidlab-sim runs
the same engine without a window for batch work and analyses recorded step
tests.")

include(CPack)
