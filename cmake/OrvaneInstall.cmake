# What `make install` (cmake --install) puts where, by the GNU folders of the prefix: the programs,
# the four libraries with their C headers, the discovery helper, the user guide, the desktop entry
# with its icons and AppStream metadata, the man pages and the bash completion. The programs and
# libraries find ours through run paths relative to their own folder, so a tree unpacked anywhere
# (a package extracted into a scratch folder, a prefix in the home folder) runs as it lies.
#
# Components: Runtime (what runs), Development (headers and the link names of the libraries),
# Simulator (mfpsim, for demos and tests; not in the package).
include(GNUInstallDirs)

set(ORVANE_INSTALL_HELPER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/orvane)
set(ORVANE_APP_ID org.karst.Orvane)

file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(orvane orvanectl PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
# liblookup needs libmailbook, beside it.
set_target_properties(devxfer mailbook lookup wirescan PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS orvane orvanectl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(TARGETS devxfer mailbook lookup wirescan
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development)
install(FILES ${CMAKE_SOURCE_DIR}/src/devxfer/include/devxfer.h ${CMAKE_SOURCE_DIR}/src/mailbook/include/mailbook.h
              ${CMAKE_SOURCE_DIR}/src/lookup/include/lookup.h ${CMAKE_SOURCE_DIR}/src/wirescan/include/wirescan.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvane COMPONENT Development)
install(TARGETS mfpsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Simulator EXCLUDE_FROM_ALL)

# The helper holds CAP_NET_RAW for programs that do not. A package gives it the capability in
# its post-install step (packaging/postinst.in); a plain install gives it here, when it may.
install(TARGETS orvane-wirescan-helper RUNTIME DESTINATION ${ORVANE_INSTALL_HELPER_DIR} COMPONENT Runtime)
install(CODE "
    if(NOT ORVANE_PACKAGING)
        set(helper \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ORVANE_INSTALL_HELPER_DIR}/orvane-wirescan-helper\")
        execute_process(COMMAND setcap cap_net_raw+ep \"\${helper}\" RESULT_VARIABLE failed ERROR_QUIET)
        if(failed)
            message(WARNING \"could not give \${helper} the capability cap_net_raw; LAN discovery then needs root. \"
                            \"Run: sudo setcap cap_net_raw+ep \${helper}\")
        endif()
    endif()
" COMPONENT Runtime)

# The user guide, where the program looks for it beside itself (bin/../share/orvane).
install(FILES ${CMAKE_SOURCE_DIR}/src/gui/resources/help/Help.html DESTINATION ${CMAKE_INSTALL_DATADIR}/orvane
        COMPONENT Runtime)

# ---- the desktop's entry, icons and metadata -------------------------------------------------------

set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)
install(FILES ${packaging}/${ORVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT Runtime)
install(FILES ${packaging}/${ORVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT Runtime)
install(FILES ${CMAKE_SOURCE_DIR}/src/gui/resources/icons/orvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${ORVANE_APP_ID}.svg COMPONENT Runtime)

# The PNG sizes of the hicolor theme, drawn from the program's own SVG at build time.
find_package(Qt6 REQUIRED COMPONENTS Gui Svg)
add_executable(orvane_render_icon ${packaging}/render-icon.cpp)
orvane_warnings(orvane_render_icon)
target_link_libraries(orvane_render_icon PRIVATE Qt6::Gui Qt6::Svg)
set(icon_outputs)
foreach(size 16 22 24 32 48 64 128 256)
    set(png ${generated}/icons/${size}x${size}/${ORVANE_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
                       COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                               $<TARGET_FILE:orvane_render_icon> ${CMAKE_SOURCE_DIR}/src/gui/resources/icons/orvane.svg
                               ${size} ${png}
                       DEPENDS orvane_render_icon ${CMAKE_SOURCE_DIR}/src/gui/resources/icons/orvane.svg
                       COMMENT "Drawing the ${size}x${size} icon" VERBATIM)
    list(APPEND icon_outputs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT Runtime)
endforeach()
add_custom_target(orvane_icons ALL DEPENDS ${icon_outputs})

# ---- man pages, from the programs' own --help --------------------------------------------------------

find_program(ORVANE_HELP2MAN help2man)
if(ORVANE_HELP2MAN)
    set(man_outputs)
    foreach(program orvane orvanectl)
        set(page ${generated}/man/${program}.1)
        # Run by name from the build's bin folder, so the pages name the program, not its path;
        # the desktop program prints its help without a display.
        add_custom_command(OUTPUT ${page}.gz
                           COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/man
                           COMMAND ${CMAKE_COMMAND} -E env PATH=$<TARGET_FILE_DIR:${program}>:$ENV{PATH}
                                   QT_QPA_PLATFORM=offscreen
                                   ${ORVANE_HELP2MAN} --no-info --section=1 --include=${packaging}/${program}.h2m
                                   --output=${page} ${program}
                           COMMAND gzip -9nf ${page}
                           DEPENDS ${program} ${packaging}/${program}.h2m
                           COMMENT "Writing the man page of ${program}" VERBATIM)
        list(APPEND man_outputs ${page}.gz)
        install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
    endforeach()
    add_custom_target(orvane_man_pages ALL DEPENDS ${man_outputs})
else()
    message(WARNING "help2man is not installed: no man pages (scripts/install-deps installs it)")
endif()

install(FILES ${packaging}/orvanectl.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME orvanectl COMPONENT Runtime)
