/*
 * Turns detection results into text files and images away from the calling thread. Requests become
 * tasks that hold references to their results; a series is gathered first and queued as one task
 * when recording ends. The first queued task starts the worker, which moves pending tasks into a
 * list of its own and writes them in order. Both writers pass their path through DebugPath before
 * they write anything.
 */
#include "config/QxTestDataSaver.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/QxSinkResultInterfaces.h"  // the logistics addition data (an interface only)
#include "detect/QxDetectInterfaces.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxImageUtils.h"

bool CQxTestDataSaver::CreateInstance(IQxTestDataSaver** out) {
    return QxHandOut(new (std::nothrow) CQxTestDataSaver(), out);
}

CQxTestDataSaver::~CQxTestDataSaver() {
    // The worker must be gone before the lists are cleared, since it uses the work list without a
    // lock. Tasks not started by then are dropped unwritten, together with their references.
    if (m_pThread) {
        m_pThread->Stop();
        m_pThread.reset();  // the release joins, without a time limit
    }
    m_Current.results.clear();
    m_Pending.clear();
    m_Work.clear();
}

std::string CQxTestDataSaver::DebugPath(const char* path) {
    if (!path || !path[0]) return {};
    std::string p(path, strnlen(path, 255));
    for (char& c : p)
        if (c == '\\') c = '/';
    size_t start = 0;
    // Looks at each component between slashes. "a/../b" is refused at its second component, while
    // "a/..b" passes, because the whole component has to equal "..". After a trailing slash the
    // last pass sees an empty component and ends the loop.
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        if (p.compare(start, end - start, "..") == 0) return {};
        start = end + 1;
    }
    return p;
}

void CQxTestDataSaver::SetDataSavePath(const char* path) {
    m_strDefaultPath = path ? std::string(path, strnlen(path, 255)) : std::string();
}

void CQxTestDataSaver::_Queue(_SQxSaveTestDataTask&& task) {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Pending.push_back(std::move(task));
        // A thread that exists already finds the task on a later pass, so only the first task goes
        // on to create one.
        if (m_pThread) return;
        // When no thread can be made, the task stays in the pending list, and as long as m_pThread
        // is null the next request tries again.
        if (!QxKernel::QxCreateThread(m_pThread.put()) || !m_pThread) return;
    }
    m_pThread->Bind([this](IQxEvent* stop) { _OnSaveDataThread(stop); }, "QxTestDataSaver");
    m_pThread->Start();
}

// A return of 0 means that the request was queued. The file is written later on the worker, and
// the outcome does not come back to the caller.
int CQxTestDataSaver::SaveResultData(const char* path, IQxDetectResult* result) {
    if (!path || !result) return keErrorCode_NullParam;
    _SQxSaveTestDataTask t;
    t.path = path;
    t.kind = 0;
    t.results.push_back(QxShare(result));
    _Queue(std::move(t));
    return 0;
}

int CQxTestDataSaver::BeginSaveLaserData(const char* path, double speed, double* qMatrix, SQxLvROIRect left,
                                         SQxLvROIRect right, uint32_t maxTimeStamp, double timePerTimeStamp) {
    // A second begin during a recording changes nothing and still answers 0, so the path and scan
    // values of the first call stay in force until the end.
    if (m_bRecording) return 0;
    m_bRecording = true;
    m_Current.results.clear();
    m_Current.path = path ? std::string(path, strnlen(path, 255)) : std::string();
    m_Current.kind = 1;
    m_Current.speed = speed;
    m_Current.left = left;
    m_Current.right = right;
    // The caller's array must hold 16 doubles, which _WriteSeries later takes row by row; without
    // an array the matrix is written as zeros.
    if (qMatrix)
        std::memcpy(m_Current.q, qMatrix, sizeof m_Current.q);
    else
        std::memset(m_Current.q, 0, sizeof m_Current.q);
    m_Current.tsCount = maxTimeStamp;
    m_Current.tsValue = timePerTimeStamp;
    return 0;
}

int CQxTestDataSaver::SaveLaserData(IQxDetectLaserResult* line) {
    if (!m_bRecording || !line) return 0;
    // The line is shared and not copied, so this call acts on the caller's object as well.
    line->ClearSourceData();
    m_Current.results.push_back(QxShare(static_cast<IQxDetectResult*>(line)));
    return 0;
}

void CQxTestDataSaver::EndSaveLaserData() {
    if (!m_bRecording) return;
    // The whole series goes over as a single task, so none of its files is begun while the
    // recording still runs.
    _SQxSaveTestDataTask t = std::move(m_Current);  // takes over the references
    m_Current.results.clear();
    m_bRecording = false;
    _Queue(std::move(t));
}

void CQxTestDataSaver::_OnSaveDataThread(IQxEvent* stop) {
    // The wait both paces the loop and ends it once the stop event is set.
    while (!stop->Wait(1)) {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Splicing relinks the list nodes without copying a task, so the lock is held briefly
            // and callers can queue more while files are being written.
            m_Work.splice(m_Work.end(), m_Pending);
        }
        // Stop is looked at between tasks: one already being written is completed, the rest are
        // left.
        while (!m_Work.empty() && !stop->IsSet()) {
            _SQxSaveTestDataTask& t = m_Work.front();
            if (t.kind == 1)
                _WriteSeries(t);
            else if (t.results.size() == 1)
                _WriteSingle(t);
            // The task is removed only after the writing, because t refers to the element inside
            // the list. This also gives up its references to the results.
            m_Work.pop_front();
        }
    }
}

namespace {
void Roi(std::ostream& o, const SQxLvROIRect& r) {
    o << r.nLeft << "," << r.nRight << "," << r.nTop << "," << r.nBottom;
}

// The logistics addition data of a line whose object results are ready.
CQxRef<IQxLogisticsAdditionData> FinishedObjects(IQxDetectResult* r) {
    CQxRef<IQxUnknown> add;
    if (!r->QueryAdditionData(add.put()) || !add) return {};
    auto* l = dynamic_cast<IQxLogisticsAdditionData*>(add.get());
    if (!l || l->GetWorkStatus() != IQxLogisticsAdditionData::keLogisticsStatus_ObjResult) return {};
    return CQxRef<IQxLogisticsAdditionData>::Share(l);
}

// The public object record is 304 bytes; its point array and count follow
// four 32-bit words and eight corner points.
constexpr size_t kObjInfoSize = 304, kObjPointsAt = 16 + 8 * sizeof(SQxLv3DPoint), kObjCountAt = kObjPointsAt + 8;
// The offset 16 + 8 x 24 = 208 holds only while a point takes 24 bytes. The points are fetched by
// byte offset, so a changed point size has to stop the build here.
static_assert(kObjPointsAt == 208);

void ObjectPoints(const SQxLogisticsObjInfo* objs, int count, std::ostream& o, uint64_t line, uint64_t ts) {
    uint64_t total = 0;
    const auto* base = reinterpret_cast<const uint8_t*>(objs);
    // Fetches pointer and count of object i from the raw record; for object 1 the pointer lies at
    // 304 + 208 = 512 and the count at 520. A null pointer forces the count to 0, so the loop
    // below never follows it.
    auto points = [&](int i, const SQxLv3DPoint*& p, uint32_t& n) {
        std::memcpy(&p, base + size_t(i) * kObjInfoSize + kObjPointsAt, sizeof p);
        std::memcpy(&n, base + size_t(i) * kObjInfoSize + kObjCountAt, sizeof n);
        if (!p) n = 0;
    };
    // The heading carries the total and comes before the points, hence a first pass that only
    // counts.
    for (int i = 0; objs && i < count; ++i) {
        const SQxLv3DPoint* p;
        uint32_t n;
        points(i, p, n);
        total += n;
    }
    o << "Line_" << line << "_" << ts << "_" << total << "\n";
    for (int i = 0; objs && i < count; ++i) {
        const SQxLv3DPoint* p;
        uint32_t n;
        points(i, p, n);
        // The two zero pairs fill the places where a laser line has its left and right image
        // positions.
        for (uint32_t k = 0; k < n; ++k) o << "{" << p[k].x << "," << p[k].y << "," << p[k].z << "}-{0,0}-{0,0}\n";
    }
}
}  // namespace

void CQxTestDataSaver::_WriteSeries(const _SQxSaveTestDataTask& t) {
    const std::string dir = DebugPath(t.path.c_str());
    if (dir.empty()) return;
    // Each of the four files is opened on its own, so one that cannot be opened does not keep the
    // others from being written.
    if (std::ofstream o(dir + "/ROI.txt"); o) {
        o << "LeftROI: [";
        Roi(o, t.left);
        o << "]\n"
          << "RightROI: [";
        Roi(o, t.right);
        o << "]\n";
    }
    if (FILE* f = fopen((dir + "/QMatrix.xml").c_str(), "w")) {
        fprintf(
            f,
            "<?xml version='1.0' encoding='utf-8' ?>\n<annotation>\n\t<source>\n\t\t<database>QeltaTech</database>\n"
            "\t\t<annotation>Qelta</annotation>\n\t\t<data>2019.01.25</data>\n\t\t<TH>\n\t\t\t<thres1>20</thres1>\n"
            "\t\t\t<thres2>20</thres2>\n\t\t</TH>\n\t\t<ROI>\n");
        // Names and values are paired by index, so both arrays must keep the same order.
        const char* names[8] = {"roiL_left", "roiL_right", "roiL_top", "roiL_bottom",
                                "roiR_left", "roiR_right", "roiR_top", "roiR_bottom"};
        const int32_t v[8] = {t.left.nLeft,  t.left.nRight,  t.left.nTop,  t.left.nBottom,
                              t.right.nLeft, t.right.nRight, t.right.nTop, t.right.nBottom};
        for (int i = 0; i < 8; ++i) fprintf(f, "\t\t\t<%s>%d</%s>\n", names[i], v[i], names[i]);
        fprintf(f, "\t\t</ROI>\n\t\t<Qmatrix>\n");
        // The digits in an element name are row and column: q12 holds t.q[1 * 4 + 2], which is
        // t.q[6].
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) fprintf(f, "\t\t\t<q%d%d>%.12f</q%d%d>\n", i, j, t.q[i * 4 + j], i, j);
        fprintf(f, "\t\t</Qmatrix>\n\t</source>\n</annotation>\n");
        fclose(f);
    }
    if (std::ofstream o(dir + "/TimeStamp.txt"); o) {
        o << "ScanSpeed:" << t.speed << "\n"
          << "MaxTimeStamp:" << t.tsCount << "_" << t.tsValue << "\n";
        for (size_t i = 0; i < t.results.size(); ++i) o << i << " " << t.results[i]->GetTimeStamp() << "\n";
    }
    if (std::ofstream o(dir + "/LaserData.txt"); o) {
        size_t finished = 0;
        // A result with finished objects gets a second block below, so it counts twice: 10
        // results, 3 of them finished, give LineNum 13.
        for (const auto& r : t.results) finished += FinishedObjects(r.get()) ? 1 : 0;
        o << "LineNum:" << t.results.size() + finished << "\n"
          << "ScanSpeed:" << t.speed << "\n"
          << "PointAdjust:" << 1 << "\n"
          << "MaxTimeStamp:" << t.tsCount << "_" << t.tsValue << "\n";
        uint64_t line = 0;
        for (const auto& r : t.results) {
            auto* laser = dynamic_cast<IQxDetectLaserResult*>(r.get());
            int n3 = 0, n2 = 0;
            const auto* p3 =
                laser ? static_cast<const SQxLvPointXYZRGBA*>(laser->Get3DResult(keResultDataType_PointXYZRGBA, n3))
                      : nullptr;
            const auto* p2 =
                laser ? static_cast<const SQxLv2DPosition*>(laser->Get2DResult(keResultDataType_PointXYZRGBA, n2))
                      : nullptr;
            // A result that is no laser result, or has no 3D points, still gets its heading, with
            // a count of 0.
            if (!p3) n3 = 0;
            o << "Line_" << line << "_" << r->GetTimeStamp() << "_" << n3 << "\n";
            for (int i = 0; i < n3; ++i) {
                // The 2D positions may be absent or fewer than the 3D points; points without a
                // partner get a default position.
                const SQxLv2DPosition q = p2 && i < n2 ? p2[i] : SQxLv2DPosition{};
                // The colour is written from the low byte up: 0x00302010 gives 16,32,48. The top
                // byte is not written.
                const uint32_t c = p3[i].rgba;
                o << "{" << p3[i].x << "," << p3[i].y << "," << p3[i].z << "}-{" << q.left.x << "," << q.left.y << "}-{"
                  << q.right.x << "," << q.right.y << "}-{" << (c & 0xFF) << "," << ((c >> 8) & 0xFF) << ","
                  << ((c >> 16) & 0xFF) << ", 5}\n";
            }
            if (CQxRef<IQxLogisticsAdditionData> add = FinishedObjects(r.get())) {
                int count = 0;
                const SQxLogisticsObjInfo* objs = add->GetLogisticsResult(&count);
                // The object block takes a line number of its own: objects of Line_4 appear as
                // Line_5, and the next result becomes Line_6.
                ObjectPoints(objs, count, o, ++line, r->GetTimeStamp());
            }
            ++line;
        }
    }
}

int CQxTestDataSaver::_WriteSingle(const _SQxSaveTestDataTask& t) {
    IQxDetectResult* r = t.results[0].get();
    // Results of another kind are refused before a file is created.
    auto* laser = r->GetType() == keDetectType_Laser ? dynamic_cast<IQxDetectLaserResult*>(r) : nullptr;
    if (!laser) return keErrorCode_NotSupported;
    const std::string path = DebugPath(t.path.c_str());
    std::ofstream o(path);
    if (path.empty() || !o) return keErrorCode_BadRecord;
    int n3 = 0, n2 = 0;
    const auto* p3 = static_cast<const SQxLv3DPosition*>(laser->Get3DResult(keResultDataType_Position, n3));
    const auto* p2 = static_cast<const SQxLv2DPosition*>(laser->Get2DResult(keResultDataType_Position, n2));
    if (!p3) n3 = 0;
    o << "TimeStamp:" << r->GetTimeStamp() << "\n"
      << "PointCnt:" << n3 << "\n";
    for (int i = 0; i < n3; ++i) {
        const SQxLv2DPosition q = p2 && i < n2 ? p2[i] : SQxLv2DPosition{};
        o << "{" << p3[i].x << "," << p3[i].y << "," << p3[i].z << "}-{" << q.left.x << "," << q.left.y << "}-{"
          << q.right.x << "," << q.right.y << "}\n";
    }
    o.close();
    CQxRef<IQxSurface> left, right;
    // Images are also saved when the call answers false but a right one came back; each side is
    // then tested by itself.
    if (laser->GetSurface(left.put(), right.put()) || right) {
        std::string dir = QxFilesUtils::GetPurePath(path.c_str());
        if (dir.empty()) dir = ".";  // a bare file name: beside it, in the working directory
        const SQxVideoResolution limit{1536, 2048};
        char name[512];
        if (left) {
            // The number in both names is the constant 0, so dumps into the same directory use the
            // same two image names.
            std::snprintf(name, sizeof name, "%s/%u_LeftImage.png", dir.c_str(), 0u);
            QxImageUtils::SaveImage(left.get(), name, limit);
        }
        if (right) {
            std::snprintf(name, sizeof name, "%s/%u_RightImage.png", dir.c_str(), 0u);
            QxImageUtils::SaveImage(right.get(), name, limit);
        }
    }
    return 0;
}
