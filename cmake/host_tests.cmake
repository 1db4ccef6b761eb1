# The logic's unit tests, against the recording fake of the platform layer.
find_package(GTest REQUIRED)
enable_testing()

add_executable(unit_tests
    tests/unit/folder_verb_test.cpp
    tests/unit/main_test.cpp
    tests/unit/argument_text_test.cpp
    tests/unit/link_place_test.cpp
    tests/unit/text_conversion_test.cpp
    tests/unit/file_name_test.cpp
    tests/unit/owned_test.cpp
    tests/unit/first_menu_registration_test.cpp
    tests/unit/first_menu_status_test.cpp
    tests/unit/pending_removals_test.cpp
    tests/unit/setup_rules_test.cpp)
target_link_libraries(unit_tests PRIVATE mirel_logic link_place fake_platform first_menu_registration pending_removals setup_rules
                      GTest::gtest_main)
target_compile_options(unit_tests PRIVATE -Wall -Wextra)

include(GoogleTest)
gtest_discover_tests(unit_tests)
