# Where `cmake --install` puts the programs and everything a desktop needs to
# find them: menu entries, icon, AppStream metainfo, manual pages, the udev
# rule for the boards and the user guide. Paths follow GNUInstallDirs, so the
# tree runs from any prefix; the Debian package uses /usr.
include(GNUInstallDirs)

# udev reads rules only from /usr/lib/udev/rules.d (the package's place) and
# /etc/udev/rules.d; under another prefix the rule lands in the tree unread
# and `make install-udev` puts it where udev looks.
set(PIDLAB_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Folder of the boards' udev rule, relative to the install prefix or absolute")

# The group pidlab's real-time priority for the loop thread. The package
# (prefix /usr) puts it in /etc; another prefix keeps it in its own etc/,
# from where an administrator copies it.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(_limits_default "/etc/security/limits.d")
else()
  set(_limits_default "${CMAKE_INSTALL_SYSCONFDIR}/security/limits.d")
endif()
set(PIDLAB_LIMITS_DIR "${_limits_default}" CACHE STRING
    "Folder of the real-time limits file, relative to the install prefix or absolute")

set(_data ${PROJECT_SOURCE_DIR}/data)

install(TARGETS pidlab-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_data}/udev/60-pidlab-boards.rules DESTINATION ${PIDLAB_UDEV_RULES_DIR})
install(FILES ${_data}/limits/pidlab.conf DESTINATION ${PIDLAB_LIMITS_DIR})

# Manual pages are installed compressed, as Debian's man-db expects them; the
# two window programs share one page, reached through links.
set(_man_out ${PROJECT_BINARY_DIR}/man)
set(_man_pages pidlab-sim)
if(PIDLAB_BUILD_UI)
  list(APPEND _man_pages pidlab)
endif()
set(_man_gz "")
foreach(page IN LISTS _man_pages)
  add_custom_command(
    OUTPUT ${_man_out}/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_man_out}
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/man/${page}.1 > ${_man_out}/${page}.1.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1
    COMMENT "Compressing manual page ${page}.1"
    VERBATIM)
  list(APPEND _man_gz ${_man_out}/${page}.1.gz)
endforeach()
add_custom_target(pidlab_man ALL DEPENDS ${_man_gz})
install(FILES ${_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian wants the copyright and, for a package of its own making like this
# one, the changelog compressed as changelog.gz beside the documentation.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND gzip -9 -n -c ${_data}/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${_data}/changelog
  VERBATIM)
add_custom_target(pidlab_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${_data}/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guide as a web page beside its pictures: F1 in the window opens it in
# the desktop's browser, where the Markdown's pictures would not show.
find_program(PIDLAB_CMARK_GFM cmark-gfm REQUIRED)
set(_guide_html ${PROJECT_BINARY_DIR}/guide.html)
add_custom_command(
  OUTPUT ${_guide_html}
  COMMAND ${CMAKE_COMMAND} -E cat ${_data}/guide-head.html > ${_guide_html}
  COMMAND ${PIDLAB_CMARK_GFM} --extension table --extension autolink ${PROJECT_SOURCE_DIR}/docs/guide.md >> ${_guide_html}
  COMMAND ${CMAKE_COMMAND} -E echo "</body></html>" >> ${_guide_html}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/guide.md ${_data}/guide-head.html
  COMMENT "Making the user guide's web page"
  VERBATIM)
# Its pictures beside it in the build tree too, so that F1 in a program run
# from there shows the page whole.
file(GLOB _guide_images CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/images/*.png)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/images/.copied
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/docs/images ${PROJECT_BINARY_DIR}/images
  COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/images/.copied
  DEPENDS ${_guide_images}
  VERBATIM)
add_custom_target(pidlab_guide ALL DEPENDS ${_guide_html} ${PROJECT_BINARY_DIR}/images/.copied)
install(FILES ${_guide_html} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.png")

if(PIDLAB_BUILD_UI)
  install(TARGETS pidlab-k8055 pidlab-vm167 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(program pidlab-k8055 pidlab-vm167)
    file(MAKE_DIRECTORY ${_man_out})
    file(CREATE_LINK pidlab.1.gz ${_man_out}/${program}.1.gz SYMBOLIC)
    install(FILES ${_man_out}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  install(FILES ${_data}/pidlab-k8055.desktop ${_data}/pidlab-vm167.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_data}/org.pidlab.pidlab.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY ${_data}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

# --version of the headless runner reads the generated version header.
target_link_libraries(pidlab-sim PRIVATE pidlab_version)
