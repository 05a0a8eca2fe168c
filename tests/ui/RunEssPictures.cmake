# Plays the example phrase through the processor with ess-pictures and checks
# that every picture of the analyser, strip and inspect card was painted.
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}")

execute_process(COMMAND "${EXAMPLE}" "${OUT_DIR}/phrase.wav" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "sorvane-example failed with ${result}")
endif()

execute_process(COMMAND "${PICTURES}" "${OUT_DIR}/phrase.wav" "${OUT_DIR}"
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE errors)
message("${output}${errors}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "ess-pictures failed with ${result}")
endif()

foreach(name analyzer.png analyzer-band.png strip.png card.png card-message.png composite.png)
    set(path "${OUT_DIR}/${name}")
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "missing ${path}")
    endif()
    file(SIZE "${path}" size)
    if(size EQUAL 0)
        message(FATAL_ERROR "empty ${path}")
    endif()
endforeach()

# The phrase has esses: LEARN finds them and the strip has a card to show.
if(NOT output MATCHES "LEARN: band [0-9]+-[0-9]+ Hz")
    message(FATAL_ERROR "LEARN found nothing in the example phrase")
endif()
if(errors MATCHES "no ess in the strip")
    message(FATAL_ERROR "the strip showed no ess")
endif()
