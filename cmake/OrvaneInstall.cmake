# What `make install` (cmake --install) puts where, by the GNU folders of the prefix: the programs,
# the four libraries in a private folder of ours (ORVANE_PRIVATE_LIBDIR: no other program links
# them, so they carry no link names, headers or shlibs), the discovery helper, the user guide,
# the desktop entry with its icons and AppStream metadata, the man pages and the completions of
# bash, zsh and fish. The programs and libraries find ours through run paths relative to their
# own folder, so a tree unpacked anywhere (a package extracted into a scratch folder, a prefix in
# the home folder) runs as it lies; no run path is empty or points into the build tree.
#
# Components: Runtime (what runs: the desktop program and the command line), Simulator (mfpsim
# and its manual). debian/ makes the packages orvane, orvanectl and orvane-sim of them.

set(ORVANE_INSTALL_HELPER_DIR ${ORVANE_HELPER_DIR})
set(ORVANE_APP_ID org.karst.Orvane)

file(RELATIVE_PATH bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${ORVANE_PRIVATE_LIBDIR})
set_target_properties(orvane orvanectl PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
# liblookup needs libmailbook, beside it.
set_target_properties(devxfer mailbook lookup wirescan PROPERTIES INSTALL_RPATH "$ORIGIN")
# The helper and the simulator link no library of ours.
set_target_properties(orvane-wirescan-helper mfpsim PROPERTIES INSTALL_RPATH "")

install(TARGETS orvane orvanectl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(TARGETS devxfer mailbook lookup wirescan LIBRARY DESTINATION ${ORVANE_PRIVATE_LIBDIR} COMPONENT Runtime
        NAMELINK_SKIP)
install(TARGETS mfpsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Simulator)

# LAN discovery and address changes are kept to the members of the system group orvane, as
# Wireshark keeps packet capture to those of wireshark: the helper holds CAP_NET_RAW and is
# root:orvane 0750. A package does this in its post-install step (debian/orvanectl.postinst,
# through dpkg-statoverride); a plain install here, when it may (as root, with DESTDIR unset).
install(TARGETS orvane-wirescan-helper RUNTIME DESTINATION ${ORVANE_INSTALL_HELPER_DIR} COMPONENT Runtime)
install(CODE "
    set(helper \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ORVANE_INSTALL_HELPER_DIR}/orvane-wirescan-helper\")
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND NOT ORVANE_PACKAGING)
        execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
        set(failed 1)
        if(uid STREQUAL \"0\")
            execute_process(COMMAND sh -c \"getent group orvane >/dev/null || groupadd --system orvane\"
                            RESULT_VARIABLE failed)
            if(NOT failed)
                execute_process(COMMAND chown root:orvane \"\${helper}\" RESULT_VARIABLE failed)
            endif()
            if(NOT failed)
                execute_process(COMMAND chmod 0750 \"\${helper}\" RESULT_VARIABLE failed)
            endif()
            if(NOT failed)
                execute_process(COMMAND setcap cap_net_raw+ep \"\${helper}\" RESULT_VARIABLE failed ERROR_QUIET)
            endif()
        endif()
        if(failed)
            message(WARNING \"could not keep \${helper} to the group orvane with the capability cap_net_raw; LAN \"
                            \"discovery then needs root. As root: groupadd --system orvane; chown root:orvane \${helper}; \"
                            \"chmod 0750 \${helper}; setcap cap_net_raw+ep \${helper}; then usermod -aG orvane USER\")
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

# ---- man pages and completions -------------------------------------------------------------------

# The manuals are written in mdoc (docs/man/*.mdoc), one source each, and installed compressed.
set(man_outputs)
foreach(page orvane orvanectl mfpsim)
    set(out ${generated}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${out}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/man
                       COMMAND sh -c "gzip -9nc '${CMAKE_SOURCE_DIR}/docs/man/${page}.1.mdoc' > '${out}'"
                       DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page}.1.mdoc
                       COMMENT "Compressing the manual of ${page}" VERBATIM)
    list(APPEND man_outputs ${out})
    if(page STREQUAL mfpsim)
        install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Simulator)
    else()
        install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
    endif()
endforeach()
add_custom_target(orvane_man_pages ALL DEPENDS ${man_outputs})

install(FILES ${packaging}/orvanectl.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME orvanectl COMPONENT Runtime)
install(FILES ${packaging}/orvanectl.zsh-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
        RENAME _orvanectl COMPONENT Runtime)
install(FILES ${packaging}/orvanectl.fish-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
        RENAME orvanectl.fish COMPONENT Runtime)
