// Writes diagnostic dumps of detection results to files on the host: one
// laser result on request, or a series of laser lines recorded between
// BeginSaveLaserData and EndSaveLaserData with the scan's ROIs and Q matrix
// (ROI.txt, QMatrix.xml, TimeStamp.txt, LaserData.txt in the series'
// directory). Requests return at once; the saver's own thread writes.
//
// Paths: backslashes become '/', and a path with a ".." component is refused
// (nothing is written). The saver writes into existing directories and
// writes nothing when a file cannot be opened.
//
// Threads: begin, save and end come from one tool (the detection thread);
// the mutex guards the pending list only. The destructor stops the worker
// and joins it without a time limit, then releases what is left.
#pragma once
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/QxTestFactory.h"
#include "kernel/QxThread.h"

class CQxTestDataSaver : public IQxTestDataSaver {
public:
    static bool CreateInstance(IQxTestDataSaver** out);

    void SetDataSavePath(const char* path) override;
    int SaveResultData(const char* path, IQxDetectResult* result) override;
    int BeginSaveLaserData(const char* path, double speed, double* qMatrix, SQxLvROIRect left, SQxLvROIRect right,
                           uint32_t maxTimeStamp, double timePerTimeStamp) override;
    int SaveLaserData(IQxDetectLaserResult* line) override;
    void EndSaveLaserData() override;

    // A debug path in '/' form, or "" when it must not be used.
    static std::string DebugPath(const char* path);

    struct _SQxSaveTestDataTask {
        std::string path;
        uint8_t kind = 0;  // 1 laser series, 0 single result
        double speed = 0;
        SQxLvROIRect left{}, right{};
        double q[16] = {};
        uint32_t tsCount = 0;
        double tsValue = 0;
        std::vector<CQxRef<IQxDetectResult>> results;
    };

private:
    ~CQxTestDataSaver() override;
    void _Queue(_SQxSaveTestDataTask&& task);
    void _OnSaveDataThread(IQxEvent* stop);
    static void _WriteSeries(const _SQxSaveTestDataTask& t);
    static int _WriteSingle(const _SQxSaveTestDataTask& t);

    std::string m_strDefaultPath;
    bool m_bRecording = false;
    _SQxSaveTestDataTask m_Current;
    CQxRef<IQxThread> m_pThread;
    std::mutex m_Mutex;
    std::list<_SQxSaveTestDataTask> m_Pending;
    std::list<_SQxSaveTestDataTask> m_Work;
};
