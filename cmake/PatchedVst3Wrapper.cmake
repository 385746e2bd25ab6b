# The VST3 module compiles a patched copy of JUCE's VST3 wrapper, made here from
# the installed one.
#
# Why: JuceVST3Component::setStateInformation (juce_VST3_Wrapper.cpp, JUCE 7.0.5)
# looks for the trailer the wrapper appends to every state (8 zero bytes, private
# data, its 64-bit size, "JUCEPrivateData") and subtracts the size it finds there
# without checking that it fits: a state from someone else's preset or project
# makes it parse the private data from memory outside the state (crashing the
# host) or pass the plug-in a wrapped size. The copy changes two places in that
# function: the marker is compared byte by byte inside the state, and a trailer
# that does not fit inside the state makes the whole call change nothing.
#
# Each change must match exactly once. When JUCE's text differs (an update),
# configuration stops: review the new setStateInformation, then adapt or drop this.

set(_wrapper_target juce_audio_plugin_client_VST3)

function(_kolvantire_wrapper_review_needed why)
    message(FATAL_ERROR "JUCE's VST3 wrapper is not the one cmake/PatchedVst3Wrapper.cmake patches: ${why}\n"
        "Review JuceVST3Component::setStateInformation in juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp "
        "(does it still trust the size in the JUCEPrivateData trailer?), then adapt the texts in "
        "cmake/PatchedVst3Wrapper.cmake or drop the patch.")
endfunction()

# Replaces `old` by `new` in the wrapper's text; `old` must occur exactly once.
function(_kolvantire_patch what old new)
    string(FIND "${_wrapper}" "${old}" first)
    string(FIND "${_wrapper}" "${old}" last REVERSE)

    if(first EQUAL -1)
        _kolvantire_wrapper_review_needed("in ${_wrapper_file} the text of ${what} is not found.")
    elseif(NOT first EQUAL last)
        _kolvantire_wrapper_review_needed("in ${_wrapper_file} the text of ${what} occurs more than once.")
    endif()

    string(REPLACE "${old}" "${new}" patched "${_wrapper}")
    set(_wrapper "${patched}" PARENT_SCOPE)
endfunction()

# The wrapper reaches the module as the one source of the interface library
# that includes it.
get_target_property(_wrapper_sources ${_wrapper_target} INTERFACE_SOURCES)
set(_wrapper_unit ${_wrapper_sources})
list(FILTER _wrapper_unit INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
list(LENGTH _wrapper_unit _count)

if(NOT _count EQUAL 1)
    _kolvantire_wrapper_review_needed("${_wrapper_target} lists ${_count} juce_audio_plugin_client_VST3.cpp.")
endif()

file(READ "${_wrapper_unit}" _unit_text)
string(REGEX MATCHALL "#include[^\r\n]*" _unit_includes "${_unit_text}")

if(NOT _unit_includes STREQUAL "#include \"VST3/juce_VST3_Wrapper.cpp\"")
    _kolvantire_wrapper_review_needed("${_wrapper_unit} includes more than VST3/juce_VST3_Wrapper.cpp.")
endif()

get_filename_component(_wrapper_dir "${_wrapper_unit}" DIRECTORY)
set(_wrapper_dir "${_wrapper_dir}/VST3")
set(_wrapper_file "${_wrapper_dir}/juce_VST3_Wrapper.cpp")
file(READ "${_wrapper_file}" _wrapper)
# The installed file has CRLF line ends; the copy and the texts below have LF.
string(REPLACE "\r" "" _wrapper "${_wrapper}")

_kolvantire_patch("the marker check" [=[
            String magic (CharPointer_UTF8 (buffer + size - jucePrivDataIdentifierSize),
                          CharPointer_UTF8 (buffer + size));

            if (magic == kJucePrivateDataIdentifier)
]=] [=[
            if (std::memcmp (buffer + size - jucePrivDataIdentifierSize, kJucePrivateDataIdentifier, jucePrivDataIdentifierSize) == 0)
]=])

_kolvantire_patch("the trailer's arithmetic" [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]=] [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // KOLVANTIRE: the private data and the zeros before it must lie inside the
                // state; a trailer that does not fit marks a corrupt state, which changes nothing.
                if (size < jucePrivDataIdentifierSize + 2 * sizeof (uint64)
                     || privateDataSize > size - jucePrivDataIdentifierSize - 2 * sizeof (uint64))
                    return;

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]=])

# Written only when it changes, so a reconfigure rebuilds nothing.
set(_patched "${CMAKE_BINARY_DIR}/patched_juce/VST3/juce_VST3_Wrapper.cpp")
set(_previous "")
if(EXISTS "${_patched}")
    file(READ "${_patched}" _previous)
endif()
if(NOT _previous STREQUAL _wrapper)
    file(WRITE "${_patched}" "${_wrapper}")
endif()

list(FIND _wrapper_sources "${_wrapper_unit}" _at)
list(REMOVE_AT _wrapper_sources ${_at})
list(INSERT _wrapper_sources ${_at} "${_patched}")
set_property(TARGET ${_wrapper_target} PROPERTY INTERFACE_SOURCES "${_wrapper_sources}")

# The wrapper includes "../utility/..." from its own folder.
set_source_files_properties("${_patched}" TARGET_DIRECTORY KOLVANTIRE_VST3 PROPERTIES INCLUDE_DIRECTORIES "${_wrapper_dir}")

# A JUCE update reruns this.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_wrapper_unit}" "${_wrapper_file}")
