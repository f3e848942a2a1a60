#pragma once

namespace wxp::program {

// Turns SIGINT and SIGTERM into a readable byte on a pipe, so that an event loop ends the
// program by its ordinary path. The handler only writes that byte, which is safe in whatever
// thread the signal lands. One at a time per process; the signals' earlier handling comes back
// when it goes.
class StopSignalPipe {
  public:
    StopSignalPipe();
    ~StopSignalPipe();
    StopSignalPipe(const StopSignalPipe&) = delete;
    StopSignalPipe& operator=(const StopSignalPipe&) = delete;

    // Readable once a stop signal has come; -1 when no pipe could be made, and the signals then
    // keep their earlier handling.
    int ReadFd() const { return readFd_; }
    // Takes the bytes waiting, so the pipe stays quiet until the next signal.
    void Drain();

  private:
    int readFd_ = -1;
    int writeFd_ = -1;
    bool installed_ = false;
};

}  // namespace wxp::program
