# The source files of the project, listed by hand: the root build, fuzz/ and tests/concurrency/ all
# take their lists from here, so a new file is added in this one place. Paths are relative to the
# repository; KOLVU_ROOT is its absolute path, and every list below is made absolute at the end.
get_filename_component(KOLVU_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# The plug-in: everything that goes into kolvu.so.
set(KOLVU_PLUGIN_SOURCES
  alarms/alarm_evaluation.cpp
  alarms/alarm_signal_table.cpp
  device/kolvu.cpp
  device/kolvu_control.cpp
  device/kolvu_polling.cpp
  device/kolvu_provider.cpp
  device/kolvu_value_query.cpp
  settings/ai_signal_checks.cpp
  settings/analog_report.cpp
  settings/settings_file.cpp
  settings/settings_file_bounds.cpp
  settings/settings_file_bytes.cpp
  settings/settings_load.cpp
  settings/threshold_check.cpp
  settings/value_text.cpp)

# The stand-in host's library: the bodies of the host operations.
set(KOLVU_STANDIN_SOURCES
  standin/lib/host_call_log.cpp
  standin/lib/host_devices.cpp)

# The host runner kolvu-host, apart from its main().
set(KOLVU_RUNNER_SOURCES
  standin/runner/line_capture.cpp
  standin/runner/player.cpp
  standin/runner/plugin.cpp
  standin/runner/power_system.cpp
  standin/runner/scenario.cpp
  standin/runner/summary.cpp
  standin/runner/trace.cpp
  standin/runner/utf8_repair.cpp)

# Every header of the plug-in, the host declarations and the stand-in: each must compile on its
# own (the header check in tests/ builds one file per header that includes only it).
set(KOLVU_HEADERS
  alarms/alarm_evaluation.h
  alarms/alarm_signal_table.h
  device/kolvu.h
  device/kolvu_control.h
  device/kolvu_data.h
  device/kolvu_provider.h
  device/poll_step_table.h
  device/zel_data_device.h
  host/enum_parity.h
  host/get_ttime.h
  host/hvk_controller.h
  host/hvk_spdevice.h
  host/hvk_vdevice.h
  host/pmbus_protocol.h
  host/provider.h
  host/rule_value.h
  host/vdevice_interface.h
  settings/ai_signal_checks.h
  settings/analog_report.h
  settings/settings_file.h
  settings/settings_file_bounds.h
  settings/settings_file_bytes.h
  settings/settings_load.h
  settings/settings_mode.h
  settings/template_id.h
  settings/threshold_check.h
  settings/threshold_entry.h
  settings/value_text.h
  standin/host_call_log.h
  standin/lib/host_standin_state.h
  standin/runner/line_capture.h
  standin/runner/player.h
  standin/runner/plugin.h
  standin/runner/power_system.h
  standin/runner/report.h
  standin/runner/scenario.h
  standin/runner/utf8_repair.h)

foreach(kolvu_list KOLVU_PLUGIN_SOURCES KOLVU_STANDIN_SOURCES KOLVU_RUNNER_SOURCES KOLVU_HEADERS)
  list(TRANSFORM ${kolvu_list} PREPEND "${KOLVU_ROOT}/")
endforeach()
