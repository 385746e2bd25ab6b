# The plug-in's own code and the JUCE modules it needs, compiled once into a
# static library that the VST3 module, the unit tests and the benchmarks link,
# so the tests exercise exactly the code the module ships.

set(KOLVANTIRE_JUCE_DEFINITIONS
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JucePlugin_Name="KOLVANTIRE")

# Fonts with their licences, and the maker's wordmark, as compiled-in data.
juce_add_binary_data(kolvantire_font_resources
    HEADER_NAME FontResources.h
    NAMESPACE FontResources
    SOURCES
        ${CMAKE_SOURCE_DIR}/resources/fonts/Inter-Regular.ttf
        ${CMAKE_SOURCE_DIR}/resources/fonts/Inter-Medium.ttf
        ${CMAKE_SOURCE_DIR}/resources/fonts/Inter-SemiBold.ttf
        ${CMAKE_SOURCE_DIR}/resources/fonts/Inter-Bold.ttf
        ${CMAKE_SOURCE_DIR}/resources/fonts/JetBrainsMono-Regular.ttf
        ${CMAKE_SOURCE_DIR}/resources/fonts/JetBrainsMono-Bold.ttf
        ${CMAKE_SOURCE_DIR}/resources/fonts/Michroma-Regular.ttf
        ${CMAKE_SOURCE_DIR}/resources/fonts/ChakraPetch-SemiBold.ttf
        ${CMAKE_SOURCE_DIR}/resources/fonts/Inter-OFL.txt
        ${CMAKE_SOURCE_DIR}/resources/fonts/JetBrainsMono-OFL.txt
        ${CMAKE_SOURCE_DIR}/resources/fonts/Michroma-OFL.txt
        ${CMAKE_SOURCE_DIR}/resources/fonts/ChakraPetch-OFL.txt)

juce_add_binary_data(kolvantire_brand_resources
    HEADER_NAME BrandResources.h
    NAMESPACE BrandResources
    SOURCES
        ${CMAKE_SOURCE_DIR}/resources/brand/Audiowide-Regular.ttf
        ${CMAKE_SOURCE_DIR}/resources/brand/Audiowide-OFL.txt
        ${CMAKE_SOURCE_DIR}/resources/brand/zorvath-block-wordmark.svg)

# One file per class or stage; new files in these folders join the library
# without touching this list.
file(GLOB KOLVANTIRE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/toolkit/*.cpp"
    "${CMAKE_SOURCE_DIR}/core/*.cpp"
    "${CMAKE_SOURCE_DIR}/screen/*.cpp"
    "${CMAKE_SOURCE_DIR}/panel/*.cpp")

# The test card's still picture never changes and costs tens of milliseconds
# to draw, so the build draws it once, with the very code compiled here, and
# the library carries the bytes: kolvantire_code is everything but those
# bytes, kolvantire_card_still draws them, kolvantire_lib is the two together.
set(KOLVANTIRE_CARD_STILL_DATA "${CMAKE_SOURCE_DIR}/screen/TestCardStillData.cpp")
list(REMOVE_ITEM KOLVANTIRE_SOURCES "${KOLVANTIRE_CARD_STILL_DATA}")

add_library(kolvantire_code OBJECT ${KOLVANTIRE_SOURCES})

# The path filler's walk adds each point into its pixel's four running sums;
# GCC's straight-line vectoriser packs those four additions into one 16-byte
# store built lane by lane, which costs the walk about twice its instructions.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties("${CMAKE_SOURCE_DIR}/screen/PathFill.cpp"
        PROPERTIES COMPILE_OPTIONS -fno-tree-slp-vectorize)
endif()

target_include_directories(kolvantire_code PUBLIC "${CMAKE_SOURCE_DIR}")
target_compile_definitions(kolvantire_code PUBLIC ${KOLVANTIRE_JUCE_DEFINITIONS})

target_link_libraries(kolvantire_code
    PUBLIC
        kolvantire_font_resources
        kolvantire_brand_resources
    PRIVATE
        juce::juce_audio_processors
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Whoever links the code sees the JUCE module headers with the very
# definitions the modules were compiled with, but does not compile them again.
target_include_directories(kolvantire_code INTERFACE
    $<TARGET_PROPERTY:kolvantire_code,INCLUDE_DIRECTORIES>)
target_compile_definitions(kolvantire_code INTERFACE
    $<TARGET_PROPERTY:kolvantire_code,COMPILE_DEFINITIONS>)

add_executable(kolvantire_card_still "${CMAKE_SOURCE_DIR}/tools/cardstill/Main.cpp")
target_link_libraries(kolvantire_card_still PRIVATE
    kolvantire_code
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

set(KOLVANTIRE_CARD_STILL "${CMAKE_BINARY_DIR}/testcard-still.bin")
add_custom_command(OUTPUT "${KOLVANTIRE_CARD_STILL}"
    COMMAND kolvantire_card_still "${KOLVANTIRE_CARD_STILL}"
    DEPENDS kolvantire_card_still
    COMMENT "Drawing the test card's still picture"
    VERBATIM)

set_source_files_properties("${KOLVANTIRE_CARD_STILL_DATA}" PROPERTIES
    OBJECT_DEPENDS "${KOLVANTIRE_CARD_STILL}"
    COMPILE_DEFINITIONS "KOLVANTIRE_CARD_STILL=\"${KOLVANTIRE_CARD_STILL}\"")

add_library(kolvantire_lib STATIC "${KOLVANTIRE_CARD_STILL_DATA}" "${KOLVANTIRE_CARD_STILL}")
target_link_libraries(kolvantire_lib PUBLIC kolvantire_code)
