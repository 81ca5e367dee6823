# Sourced by the scripts that run on the X server of xvfb-run (started with
# -noreset, so that a client that leaves does not reset it): waits until the
# server answers, which on a loaded machine may take a moment after xvfb-run
# hands over.
wait_for_display() {
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "the X server ${DISPLAY:-} did not answer within 10 s" >&2
  exit 1
}
