# The Debian package, built by CPack from the install rules: the program,
# its desktop entry, AppStream metainfo and hicolor icons.
#
#   cmake --build build && cd build && cpack
#
# writes galbures_<version>-1_<arch>.deb. Its library dependencies are read
# off the binary by dpkg-shlibdeps (package dpkg-dev).

set(GALBURES_PACKAGE_MAINTAINER "Galbures <galbures@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME galbures)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${GALBURES_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Trace des galbures de différents diamètres")
set(CPACK_PACKAGE_DESCRIPTION
"Galbures imprime sur une page une colonne d'arcs de cercle légendés
(« Rayon = 12 cm »), du rayon maximum au rayon minimum par pas réguliers,
en centimètres ou en millimètres. Les arcs sont tracés en vraie grandeur :
en posant un objet galbé contre eux, on lit son rayon de courbure à l'œil.
Un aperçu avant impression montre la page telle qu'elle sortira de
l'imprimante.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# One package with every component: the program and its desktop files.
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${GALBURES_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Added to what dpkg-shlibdeps finds: the labels' face stands in for
# "MS Sans Serif", which Debian does not have.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
# Qt's own dialogs and buttons in French.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")

include(CPack)
