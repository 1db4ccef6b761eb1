# libFuzzer targets over the whole run (with the fake platform) and the link library's path
# rules. Configure with clang++ and -fsanitize=fuzzer-no-link,address,undefined in CMAKE_CXX_FLAGS.
foreach(target main_fuzzer link_place_fuzzer)
    add_executable(${target} tests/fuzz/${target}.cpp)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endforeach()
target_link_libraries(main_fuzzer PRIVATE mirel_logic fake_platform)
target_link_libraries(link_place_fuzzer PRIVATE link_place)
