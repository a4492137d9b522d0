# The plug-in's dynamic symbol table defines exactly startSrcDWG and the 50
# members of the OS layer.
execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(names)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    list(APPEND names ${CMAKE_MATCH_1})
  endif()
endforeach()
set(expected startSrcDWG
  rqvos_dlopen rqvos_dlsym rqvos_dlclose rqvos_dlerror
  rqvos_malloc rqvos_calloc rqvos_realloc rqvos_Saferealloc rqvos_valloc rqvos_free
  rqvos_fopen rqvos_open rqvos_fread rqvos_fwrite rqvos_read rqvos_write rqvos_lseek rqvos_fseek rqvos_ftell
  rqvos_filesize rqvos_fclose rqvos_close rqvos_fstat rqvos_stat rqvos_ftruncate rqvos_fsync rqvos_statfs
  rqvos_access rqvos_utimes rqvos_unlink rqvos_rename rqvos_chdir rqvos_getcwd rqvos_mkdir rqvos_rmdir
  rqvos_umask rqvos_chmod rqvos_tempnam rqvos_opendir rqvos_readdir rqvos_closedir rqvos_readdir_r
  rqvos_system rqvos_exit rqvos_usleep rqvos_flock_init rqvos_flock_trywrlock rqvos_flock_unlock
  rqvos_flock_free rqvos_dummy)
list(LENGTH expected n)
if(NOT n EQUAL 51)
  message(FATAL_ERROR "expected list holds ${n} names")
endif()
list(SORT names)
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ:\n got: ${names}\n want: ${expected}")
endif()
