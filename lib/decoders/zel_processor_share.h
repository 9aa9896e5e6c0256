#pragma once

// The engine's loops run on OpenMP teams. Decodes running at once (one per worker of an
// asynchronous decode) would each open a team as large as the machine, more threads than
// processors, and a team whose members wait for a descheduled partner burns its time spinning.
namespace tsr::decoders::zel {

// While alive, loops started from this thread use its share of the processors: all of them divided
// by the decodes running at once (at least one), as counted when it was made, and no more than the
// thread count set before (OMP_NUM_THREADS, say).
class ProcessorShare {
public:
    ProcessorShare();
    ~ProcessorShare();
    ProcessorShare(const ProcessorShare&) = delete;
    ProcessorShare& operator=(const ProcessorShare&) = delete;

private:
    int previous_ = 1;
};

}  // namespace tsr::decoders::zel
