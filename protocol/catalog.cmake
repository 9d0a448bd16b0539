# The command catalog: option kinds, level and choice sets, the command table and its
# integrity check.
vrex_library(vrex_catalog
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/sets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flags.cpp
    ${CMAKE_CURRENT_LIST_DIR}/catalog_builder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/catalog_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/catalog_lookup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/integrity.cpp
    ${CMAKE_CURRENT_LIST_DIR}/level_text.cpp
  DEPS vrex_base)

vrex_test(catalog_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/sets_flags_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/integrity_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/catalog_table_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/level_text_test.cpp
  DEPS vrex_catalog)
