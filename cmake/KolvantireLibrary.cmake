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

add_library(kolvantire_lib STATIC
    toolkit/SnappedBool.cpp
    core/CaptureRing.cpp
    core/KolvantireProcessor.cpp
    core/ParameterLayout.cpp
    core/ProcessorState.cpp
    core/StateBlob.cpp)

target_include_directories(kolvantire_lib PUBLIC "${CMAKE_SOURCE_DIR}")
target_compile_definitions(kolvantire_lib PUBLIC ${KOLVANTIRE_JUCE_DEFINITIONS})

target_link_libraries(kolvantire_lib
    PRIVATE
        juce::juce_audio_processors
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Whoever links the library sees the JUCE module headers with the very
# definitions the modules were compiled with, but does not compile them again.
target_include_directories(kolvantire_lib INTERFACE
    $<TARGET_PROPERTY:kolvantire_lib,INCLUDE_DIRECTORIES>)
target_compile_definitions(kolvantire_lib INTERFACE
    $<TARGET_PROPERTY:kolvantire_lib,COMPILE_DEFINITIONS>)
