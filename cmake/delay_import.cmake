# Makes a delay-load import library for one system DLL from MinGW's own
# import library: the same exports, but the DLL is loaded on the first call
# of one of them instead of at process start.
#   cmake -DNM=... -DDLLTOOL=... -DIMPORT_LIB=.../libws2_32.a -DDLL=ws2_32.dll -DOUT=... -P delay_import.cmake
execute_process(COMMAND ${NM} ${IMPORT_LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${IMPORT_LIB}")
endif()
string(REGEX MATCHALL "I __imp_[A-Za-z0-9_]+" imports "${symbols}")
list(TRANSFORM imports REPLACE "^I __imp_" "")
list(REMOVE_DUPLICATES imports)
list(JOIN imports "\n" exports)
set(def ${OUT}.def)
file(WRITE ${def} "LIBRARY ${DLL}\nEXPORTS\n${exports}\n")
# Run beside the output, so that the descriptor's symbol is named after the
# file alone (__DELAY_IMPORT_DESCRIPTOR_libws2_32_delayed_a): the program
# refers to it to find its imports before their first call.
get_filename_component(dir ${OUT} DIRECTORY)
get_filename_component(name ${OUT} NAME)
execute_process(COMMAND ${DLLTOOL} --input-def ${def} --dllname ${DLL} --output-delaylib ${name}
                WORKING_DIRECTORY ${dir} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${DLLTOOL} could not make ${OUT}")
endif()
