#!/usr/bin/env bash
# Checks that check-sources flags a member moved out by co_return and
# nothing that returns a temporary or a local.
set -uo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

flagged=(
  'co_return _database;'
  'if (_database) co_return _database;'
  'co_return this->database;'
  'co_return self->_pending;'
  'co_return (_state);'
  'co_return _state.rows;'
)
kept=(
  'co_return _deliveredEventIds.contains(eventId);'
  'co_return _buildSystemPayload(image, text);'
  'co_return std::shared_ptr(_database);'
  'co_return database;'
  'co_return _width * _height;'
  'co_return found != _buffers.end() ? found->second : Buffers{};'
  'co_return co_await _queue.run(job);'
  'co_return;'
)

failures=0
expect() {
  local wanted="$1" line="$2"
  printf '%s\n' "$line" >"$work/sample.cpp"
  "$check" "$work" >/dev/null 2>&1
  local status=$?
  if [[ "$wanted" == flagged && $status -ne 1 ]] || [[ "$wanted" == kept && $status -ne 0 ]]; then
    echo "not $wanted (exit $status): $line"
    failures=$((failures + 1))
  fi
}
for line in "${flagged[@]}"; do expect flagged "$line"; done
for line in "${kept[@]}"; do expect kept "$line"; done
echo "$((${#flagged[@]} + ${#kept[@]} - failures)) passed, $failures failed"
((failures == 0))
