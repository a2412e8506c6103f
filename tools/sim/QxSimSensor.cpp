#include "sim/QxSimSensor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qxsim {

namespace {

uint64_t NowNs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

Bytes U32s(std::initializer_list<uint32_t> v) {
  Bytes b;
  for (uint32_t x : v) AppendU32(b, x);
  return b;
}

Bytes Doubles(std::initializer_list<double> v) {
  Bytes b(v.size() * 8);
  size_t i = 0;
  for (double d : v) StoreF64(&b[8 * i++], d);
  return b;
}

// The register table: address, read width, access, default, name. The open
// sequence reads every register listed here with exactly this width; the
// ones it cannot do without are 0x10002c, 0x400014, the Q matrix, the ROI
// block and the feature record.
const RegisterDef kRegisterTable[] = {
    {0x100004, 8, kRegRW, 0, nullptr, "serial number"},
    {0x10001C, 4, kRegRW, 0, nullptr, "trigger mode"},
    {reg::ImageDataMode, 4, kRegRW, 1, nullptr, "image data mode"},
    {0x100030, 16, kRegRW, 0, nullptr, "device id"},
    {reg::Capability, 4, kRegRead, 0, nullptr, "capability word"},
    {0x100058, 4, kRegRW, 0, nullptr, "strobe trigger mode (old)"},
    {reg::FrameIdMode, 4, kRegRW, 0, nullptr, "frame-id mode"},
    {0x10008c, 4, kRegRW, 0, nullptr, "frame-head length switch"},
    {0x100090, 4, kRegRW, 0, nullptr, "calibration ROI enable"},
    {0x100094, 32, kRegRead, 0, "QxSim PL 1.0", "logic version"},
    {reg::DeviceName, 32, kRegRW | kRegShortWrite, 0, "QxSim Lumotrix", "device name"},
    {0x1000F0, 4, kRegRW, 0, nullptr, "strobe trigger mode"},
    {0x100108, 4, kRegRW, 0, nullptr, "speed mode"},
    {0x10010C, 4, kRegRW, 0, nullptr, "speed coefficient"},
    {reg::DeltaStream, 4, kRegRW, 0, nullptr, "delta point stream"},
    {0x100214, 8, kRegRW, 0, nullptr, "encoder time factor"},
    {0x100220, 0, kRegWrite, 0, nullptr, "reset encoder"},
    {reg::FeatureData, 255, kRegRW | kRegShortWrite, 0, nullptr, "camera feature data"},
    {reg::StreamRunning, 4, kRegRead, 0, nullptr, "stream running"},
    {0x210000, 16, kRegRead, 0x01020304, nullptr, "left sensor phase"},
    {0x210010, 16, kRegRead, 0x01020304, nullptr, "right sensor phase"},
    {0x210020, 16, kRegRead, 0x01020304, nullptr, "colour sensor phase"},
    {reg::QMatrix, 128, kRegRW, 0, nullptr, "Q matrix"},
    {0x300080, 4, kRegRW, 0, nullptr, "fixed disparity"},
    {0x300084, 24, kRegRW, 0, nullptr, "reference 3D point"},
    {0x300200, 128, kRegRW, 0, nullptr, "C-mode Q matrix"},
    {0x300280, 4, kRegRW, 0, nullptr, "C-mode fixed disparity"},
    {0x300300, 16, kRegRW, 0, nullptr, "colour camera intrinsics"},
    {0x300310, 48, kRegRW, 0, nullptr, "colour camera RT"},
    {0x400000, 20, kRegRW, 0, nullptr, "detect ROI (old form)"},
    {reg::FrameRate, 4, kRegRW, 1000, nullptr, "frame rate", 8},  // written with its capability word
    {0x40006c, 64, kRegRW, 0, nullptr, "detect and calibration ROIs"},
    {0x4000AC, 12, kRegRW, 0, nullptr, "colour tu tv tk"},
    {0x4000C4, 4, kRegRW, 0, nullptr, "colour parallax offset"},
    {reg::BinMode, 4, kRegRW, 0, nullptr, "bin mode"},
    {0x400214, 24, kRegRW, 0, nullptr, "detect ROI"},
    {0x600088, 128, kRegRW, 0, nullptr, "calibration matrix"},
    {0x600108, 4, kRegRW, 0, nullptr, "application algorithm"},
    {0x600164, 16, kRegRW, 0, nullptr, "laser filter Y"},
    {0x600168, 16, kRegRW, 0, nullptr, "laser filter Z"},
    {reg::ProjectType, 4, kRegRW, 0, nullptr, "project type"},
    {reg::HeadSize, 4, kRegRead, kFrameHeadSize, nullptr, "frame head size"},
    {reg::HeadTail, 4, kRegRead, 104, nullptr, "frame head tail"},
    {0x700024, 8, kRegRead, 0, nullptr, "run time"},
    {0x70002C, 4, kRegRead, 1, nullptr, "sensor chip type"},
    {0x700030, 16, kRegRead, 0, "QxSim Linux 1.0", "Linux version"},
    {0x700034, 14, kRegRead, 0, nullptr, "date and time"},
    {0x70006C, 6, kRegRead, 0, "QXSIM", "product name"},
    {0x700070, 4, kRegRead, 0x12345678, nullptr, "eMMC serial"},
    {0x700074, 4, kRegRead, 0, nullptr, "FSBL capability"},
    {0x700080, 8, kRegRead, 0x1122334455667788ull, nullptr, "QSPI serial"},
    {0x710000, 4, kRegRW, 0, nullptr, "stored capability"},
    {0x710004, 4, kRegRead, 2048, nullptr, "max ROI width"},
    {0x710018, 4, kRegRead, 1000, nullptr, "link speed"},
    {0x71002c, 4, kRegRead, 64, nullptr, "min ROI width"},
    {0x710030, 4, kRegRead, 1, nullptr, "scale X"},
    {0x710034, 4, kRegRead, 1, nullptr, "scale Y"},
    {0x730000, 14, kRegWrite, 0, nullptr, "set date and time"},
    // acquisition
    {0x400018, 4, kRegRW, 1000, nullptr, "exposure"},
    {0x40001C, 4, kRegRW, 16, nullptr, "gain of sensor 1"},
    {0x400020, 4, kRegRW, 16, nullptr, "gain of sensor 2"},
    {0x710010, 4, kRegRead, 0, nullptr, "running frame rate"},
    {0x710014, 4, kRegRW, 5000, nullptr, "frame-rate limit"},
    {0x70000C, 8, kRegRead, 5000ull << 32 | 1, nullptr, "frame-rate range"},
    {0x710028, 8, kRegRead, 8000ull << 32 | 1, nullptr, "frame-rate range (extended)"},
    {0x520008, 8, kRegRead, 255ull << 32 | 0, nullptr, "parameter range 4"},
    // laser line, status information, strobe and lights (no light board:
    // every support register reads 0 until a test sets it)
    {0x100098, 4, kRegRW, 0, nullptr, "chip information enable"},
    {0x220000, 12, kRegRead, 0, nullptr, "chip information 1"},
    {0x220010, 12, kRegRead, 0, nullptr, "chip information 2"},
    {0x220020, 12, kRegRead, 0, nullptr, "chip information 3"},
    {0x220030, 12, kRegRead, 0, nullptr, "chip information 4"},
    {0x520004, 4, kRegRW, 0, nullptr, "laser light level"},
    {0x52000C, 4, kRegRW, 0, nullptr, "laser light may be turned off"},
    {0x520010, 4, kRegRW, 0, nullptr, "laser light level may change"},
    {0x520014, 4, kRegRW, 1, nullptr, "laser light on"},
    {0x521000, 4, kRegRead, 0, nullptr, "strobe supported by the logic"},
    {0x521004, 4, kRegRW, 0, nullptr, "strobe device installed"},
    {0x521008, 4, kRegRead, 0, nullptr, "strobe supported"},
    {0x52100C, 4, kRegRW, 0, nullptr, "strobe laser on"},
    {0x521010, 4, kRegRW, 0, nullptr, "strobe enabled"},
    {0x521014, 4, kRegRW, 0, nullptr, "strobe time"},
    {0x521018, 4, kRegRW, 0, nullptr, "strobe time offset"},
    {0x52101C, 4, kRegRead, 0, nullptr, "PWM supported by the logic"},
    {0x521020, 4, kRegRW, 0, nullptr, "PWM device installed"},
    {0x521024, 4, kRegRead, 0, nullptr, "PWM control supported"},
    {0x521028, 4, kRegRW, 0, nullptr, "PWM frequency"},
    {0x52102C, 4, kRegRW, 0, nullptr, "PWM ratio"},
    {0x521030, 4, kRegRead, 0, nullptr, "external light supported by the logic"},
    {0x521034, 4, kRegRW, 0, nullptr, "external light device installed"},
    {0x521038, 4, kRegRead, 0, nullptr, "external light supported"},
    {0x52103C, 4, kRegRW, 0, nullptr, "external light on"},
    {0x100240, 4, kRegRW, 0, nullptr, "external light automatic control"},
    {0x100244, 4, kRegRW, 0, nullptr, "external light automatic wait time"},
    {0x521050, 4, kRegRead, 0, nullptr, "channel 3 supported by the logic"},
    {0x521054, 4, kRegRW, 0, nullptr, "channel 3 device installed"},
    {0x521058, 4, kRegRead, 0, nullptr, "channel 3 supported"},
    {0x52105C, 4, kRegRW, 0, nullptr, "channel 3 enabled"},
    {0x521060, 4, kRegRW, 1000, nullptr, "channel 3 frequency"},
    {0x521064, 4, kRegRW, 0, nullptr, "channel 3 ratio"},
    // switches and modes
    {0x220040, 4, kRegRead, 0, nullptr, "only result"},
    {0x1000A0, 4, kRegRW, 0, nullptr, "low-power mode"},
    {0x1000A4, 8, kRegRW, 0, nullptr, "low-power duration"},
    {0x100210, 4, kRegRW, 0, nullptr, "low-power level"},
    {0x100054, 4, kRegRW, 0, nullptr, "gauss mode and denoise", 8},
    {0x400128, 4, kRegRW, 0, nullptr, "swap left and right sensor"},
    {0x400132, 4, kRegRW, 0, nullptr, "vertical flip"},
    {0x100028, 4, kRegRW, 0, nullptr, "accelerator"},
    {0x100020, 4, kRegRW, 0, nullptr, "dynamic ROI"},
    {0x100100, 4, kRegRW, 0, nullptr, "post frame number"},
    {0x100104, 4, kRegRW, 0, nullptr, "fine tune"},
    {0x100114, 4, kRegRW, 0, nullptr, "colour search range"},
    {0x100118, 4, kRegRW, 0, nullptr, "RGBD offset distance"},
    {0x1000AC, 4, kRegRW, 0, nullptr, "output laser line"},
    {0x1000B0, 4, kRegRW, 0, nullptr, "output coal data"},
    {0x1000DC, 4, kRegRW, 0, nullptr, "grey-value source"},
    {0x1000E0, 12, kRegRead, 0, nullptr, "encoder status"},
    {0x3000D8, 4, kRegRW, 0, nullptr, "rotate map"},
    // trigger
    {0x400120, 4, kRegRW, 0, nullptr, "trigger delay"},
    {0x400124, 4, kRegRW, 0, nullptr, "trigger delay kind 9"},
    {0x100050, 4, kRegRW, 0, nullptr, "trigger polarity"},
    {0x100064, 4, kRegRW, 1, nullptr, "trigger divider"},
    {0x100068, 4, kRegRW, 0, nullptr, "ignore external signal"},
    {0x10006C, 4, kRegRW, 0, nullptr, "hardware enable"},
    {0x100070, 4, kRegRW, 0, nullptr, "soft enable"},
    {0x100074, 4, kRegRW, 0, nullptr, "swap trigger signal"},
    {0x1000D8, 4, kRegRW, 0, nullptr, "enable in-point signal"},
    // laser-algorithm calibration block and further algorithm registers
    {0x300100, 4, kRegRW, 0, nullptr, "use dynamic calibration parameters"},
    {0x300104, 40, kRegRW, 0, nullptr, "reference-plane calibration parameters"},
    {0x30012C, 4, kRegRW, 0, nullptr, "single-eye computation"},
    {0x300130, 16, kRegRW, 0, nullptr, "single-eye parameters"},
    {0x300404, 4, kRegRW, 0, nullptr, "use static calibration parameters"},
    {0x600140, 4, kRegRW, 0, nullptr, "3D smoothing"},
    {0x600144, 4, kRegRW, 0, nullptr, "dynamic calibration mode"},
    {0x60014C, 4, kRegRW, 0, nullptr, "preset profile"},
    {0x600150, 4, kRegRW, 0, nullptr, "static calibration mode"},
    {0x600154, 4, kRegRW, 0, nullptr, "custom plane flag"},
    {0x600158, 4, kRegRW, 0, nullptr, "automatic plane flag"},
    {0x60015C, 48, kRegRW, 0, nullptr, "calibration parameter record"},
    {0x600160, 4, kRegRW, 0, nullptr, "plane flag copy"},
    {0x700064, 4, kRegRead, 0, nullptr, "sensor-listed register count"},
    // debug registers
    {0x700048, 4, kRegRW, 0, nullptr, "ethernet send length"},
    {0x720000, 4, kRegRW, 0, nullptr, "swing log"},
    {0x500040, 4, kRegRW, 0, nullptr, "swing angle resolution"},
    {0x50002C, 12, kRegRead, 0, nullptr, "interrupt times"},
    {0x500030, 0, kRegWrite, 0, nullptr, "clear interrupt times"},
    {0x700068, 4, kRegRead, 1, nullptr, "RTC status"},
};

// The laser-algorithm table registers (one 32-bit register each).
const uint32_t kAlgoRegisters[] = {
    0x600004, 0x600008, 0x60000C, 0x600010, 0x600014, 0x600018, 0x60001C, 0x600020, 0x600024, 0x600028,
    0x60002C, 0x600030, 0x600034, 0x600038, 0x60003C, 0x600040, 0x600044, 0x600048, 0x60004C, 0x600050,
    0x600054, 0x600058, 0x60005C, 0x600064, 0x600068, 0x60006C, 0x600070, 0x600074, 0x600078, 0x60007C,
    0x600080, 0x600084, 0x60012C, 0x600130, 0x600060, 0x600134, 0x600138, 0x60013C,
};

}  // namespace

struct SimSensor::Conn {
  int fd = -1;
  uint32_t id = 0;
  std::mutex sendMu;
  std::thread thread;
  std::atomic<bool> alive{true};
};

// What the frames of the stream look like; the cache is rebuilt when it changes.
struct SimSensor::Shape {
  SceneKind scene;
  uint32_t points;
  bool delta, singleEye, images, header40;
  uint16_t imageWidth, imageHeight;
  bool operator==(const Shape&) const = default;
};

// One built frame per scene phase, made on first use; ids are patched when sent.
struct SimSensor::FrameCache {
  Shape shape;
  mutable std::mutex mu;
  mutable std::vector<std::shared_ptr<const Bytes>> frames;
};

SimSensor::SimSensor(SimConfig cfg) : m_cfg(std::move(cfg)) {
  m_flash.SetErased(m_cfg.erasedValue);
  uint8_t ip[4] = {127, 0, 0, 2};
  ParseIp(m_cfg.ip, ip);
  std::memcpy(m_identity.ip, ip, 4);
  m_identity.mac[3] = ip[1], m_identity.mac[4] = ip[2], m_identity.mac[5] = ip[3];
  char serial[16];
  std::snprintf(serial, sizeof serial, "QS%03u%03u", unsigned(ip[2] % 1000), unsigned(ip[3]));
  std::memcpy(m_identity.serial, serial, 8);
  char devId[24];
  std::snprintf(devId, sizeof devId, "QXSIM00%03u%03u%03u", unsigned(ip[1]), unsigned(ip[2]), unsigned(ip[3]));
  m_identity.deviceId = devId;
  m_identity.height = 2048;
  m_identity.width = 2048;
  std::memcpy(m_ipSettings.addr, ip, 4);
  m_ipSettings.mask[0] = 255, m_ipSettings.mask[1] = 0, m_ipSettings.mask[2] = 0, m_ipSettings.mask[3] = 0;
  InstallRegisters();
  InstallCommands();
}

SimSensor::~SimSensor() { Stop(); }

void SimSensor::InstallRegisters() {
  for (const RegisterDef& d : kRegisterTable) m_regs.Define(d);
  const double w = m_identity.width, h = m_identity.height;
  // Q matrix of a stereo pair: centre (w/2, h/2), focal length 2000, baseline 60.
  const Bytes q = Doubles({1, 0, 0, -w / 2, 0, 1, 0, -h / 2, 0, 0, 0, 2000, 0, 0, 1.0 / 60, 0});
  m_regs.Set(reg::QMatrix, q);
  m_regs.Set(0x300200, q);
  m_regs.Set(0x600088, Doubles({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  const uint32_t iw = m_identity.width, ih = m_identity.height;
  m_regs.Set(0x400214, U32s({iw, ih, 0, 0, 0, 0}));
  m_regs.Set(0x400000, U32s({iw, ih, 0, 0, 0}));
  m_regs.Set(0x40006c, U32s({0, iw, 0, ih, 0, iw, 0, ih, 0, iw, 0, ih, 0, iw, 0, ih}));
  m_regs.Set(reg::FeatureData, BuildFeatureRecord(1, 0, 90));
  m_regs.Set(0x700024, Doubles({3600.0}));
  m_regs.Set(0x100004, Bytes(m_identity.serial, m_identity.serial + 8));
  m_regs.Set(0x100030, Bytes(m_identity.deviceId.begin(), m_identity.deviceId.end()));
  m_regs.SetU32(reg::ProjectType, m_cfg.projectType);
  m_regs.SetU32(reg::DeltaStream, m_cfg.delta ? 1 : 0);
  if (m_cfg.rate > 0) m_regs.SetU32(reg::FrameRate, uint32_t(std::lround(m_cfg.rate)));

  // Behaviour: values that follow the sensor's state.
  m_regs.OnRead(reg::StreamRunning, [this](Bytes& v) { StoreU32(v.data(), m_streaming ? 1 : 0); });
  m_regs.OnRead(reg::Capability, [this](Bytes& v) {
    StoreU32(v.data(), kCapDelta | (m_cfg.singleEye ? kCapSingleEye : 0) | m_cfg.capabilityExtra);
  });
  m_regs.OnWrite(reg::FrameRate, [this](const Bytes& v) {
    const uint32_t fps = LoadU32(v.data());
    if (fps == 0) return kSimBadRequest;
    if (m_cfg.rate > 0) {
      m_cfg.rate = fps;
      ++m_rateEpoch;
    }
    return 0;
  });
  m_regs.OnWrite(0x730000, [this](const Bytes& v) {
    m_regs.Set(0x700034, v);
    return 0;
  });
  for (size_t i = 0; i < sizeof(kAlgoRegisters) / sizeof(kAlgoRegisters[0]); ++i)
    m_regs.Define(RegisterDef{kAlgoRegisters[i], 4, kRegRW, i == 0 ? 0 : 10 + i, nullptr, "laser algorithm"});
  m_regs.Set(0x1000E0, U32s({1, 2, 3}));
  m_regs.Set(0x50002C, U32s({11, 22, 33}));
  // Chip information: kind k reads {k + 0.25, 10 k + 0.5, 100 k + 0.75}.
  for (uint32_t k = 1; k <= 4; ++k) {
    const float v[3] = {k + 0.25f, 10.0f * k + 0.5f, 100.0f * k + 0.75f};
    m_regs.Set(0x220000 + 0x10 * (k - 1), Bytes(reinterpret_cast<const uint8_t*>(v), reinterpret_cast<const uint8_t*>(v) + 12));
  }
  m_regs.OnRead(0x710010, [this](Bytes& v) { StoreU32(v.data(), m_regs.GetU32(reg::FrameRate)); });
  // The detect-ROI writes of sensor mode show up in the ROI block: sensor
  // windows first, then the same windows as calibration ROIs (no map here).
  auto roiFromWords = [this](uint32_t w, uint32_t h, uint32_t lt, uint32_t ll, uint32_t rl, uint32_t rt) {
    const Bytes r = U32s({ll, ll + w, lt, lt + h, rl, rl + w, rt, rt + h});
    Bytes all = r;
    all.insert(all.end(), r.begin(), r.end());
    m_regs.Set(reg::ROIBlock, all);
    return 0;
  };
  m_regs.OnWrite(reg::ROIExtended, [roiFromWords](const Bytes& v) {
    return roiFromWords(LoadU32(&v[0]), LoadU32(&v[4]), LoadU32(&v[8]), LoadU32(&v[12]), LoadU32(&v[16]),
                        LoadU32(&v[20]));
  });
  m_regs.OnWrite(reg::ROIBasic, [roiFromWords](const Bytes& v) {
    return roiFromWords(LoadU32(&v[0]), LoadU32(&v[4]), LoadU32(&v[8]), LoadU32(&v[12]), LoadU32(&v[16]),
                        LoadU32(&v[8]));
  });
  // Gauss mode is written as {second, first} (8 bytes) and read back as one
  // word: first in bits 0 and 2, second in bits 1 and 3. Denoise writes the
  // word itself (4 bytes).
  m_regs.OnWrite(reg::GaussDenoise, [this](const Bytes& w) {
    if (w.size() == 8) {
      const uint32_t second = LoadU32(&w[0]), first = LoadU32(&w[4]);
      m_regs.SetU32(reg::GaussDenoise, (first ? 0x5u : 0u) | (second ? 0xAu : 0u));
    }
    return 0;
  });
  m_regs.OnRead(reg::AutoRegCount, [this](Bytes& v) { StoreU32(v.data(), uint32_t(m_autoRegs.size())); });
  m_autoRegs = {{"AutoGainK", 2, 0x3FC00000u /* 1.5f */}, {"AutoWinLen", 1, 7}, {"AutoMode", 1, 0}};
  InstallAutoRegisters();
  m_swingLog = {"swing start", "swing turn", "swing end"};
  Bytes emmc(4000);
  for (size_t i = 0; i < emmc.size(); ++i) emmc[i] = uint8_t('a' + i % 26);
  m_emmcLogs[0] = emmc;
  m_regs.OnWrite(0x100004, [this](const Bytes& v) {
    std::memcpy(m_identity.serial, v.data(), 8);
    return 0;
  });
  m_regs.OnWrite(0x100030, [this](const Bytes& v) {
    m_identity.deviceId.assign(reinterpret_cast<const char*>(v.data()), strnlen(reinterpret_cast<const char*>(v.data()), 16));
    return 0;
  });
}

// The command table. Handlers run under m_mu; StartCapture and the resend
// request need the connection and are dispatched in HandleRequest.
void SimSensor::InstallCommands() {
  const Reply ok{};
  m_handlers[cmd::ReadRegister] = [this](const TcpFrame& f) { return OnReadRegister(f); };
  m_handlers[cmd::WriteRegister] = [this](const TcpFrame& f) { return OnWriteRegister(f); };
  m_handlers[cmd::StopCapture] = [this](const TcpFrame& f) { return OnStop(f); };
  m_handlers[cmd::GetOutputData] = [this](const TcpFrame& f) { return OnOutputData(f); };
  m_handlers[cmd::NetConfig] = [this](const TcpFrame& f) { return OnNetConfig(f); };
  m_handlers[cmd::WriteData] = [this](const TcpFrame& f) { return OnTransfer(f); };
  m_handlers[cmd::ReadData] = [this](const TcpFrame& f) { return OnTransfer(f); };
  m_handlers[cmd::DataStorage] = [this](const TcpFrame& f) { return OnTransfer(f); };
  m_handlers[cmd::CheckOnline] = [ok](const TcpFrame&) { return ok; };
  m_handlers[cmd::Debug] = [this](const TcpFrame& f) { return OnDebug(f); };
  m_handlers[cmd::PSChannel] = [this](const TcpFrame& f) { return OnPSChannel(f); };
  m_handlers[cmd::SendToPetaLinux] = [ok](const TcpFrame&) { return ok; };
  m_handlers[cmd::ActivePetaLinux] = [ok](const TcpFrame& f) {
    return f.payload.size() == 4 ? ok : Reply{kSimBadRequest, {}};
  };
  m_handlers[cmd::SoftTrigger] = [this, ok](const TcpFrame&) {
    ++m_manual;
    m_pushCv.notify_all();
    return ok;
  };
}

std::string SimSensor::Ip() const {
  std::lock_guard<std::mutex> lk(m_mu);
  return IpText(m_identity.ip);
}

bool SimSensor::Start() {
  if (m_running) return true;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (inet_pton(AF_INET, m_cfg.ip.c_str(), &a.sin_addr) != 1) return false;
  const int one = 1;
  m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  a.sin_port = htons(kTcpPort);
  if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(m_listenFd, 16) != 0) {
    if (m_listenFd >= 0) close(m_listenFd);
    m_listenFd = -1;
    return false;
  }
  m_udpFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  setsockopt(m_udpFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(m_udpFd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  a.sin_port = htons(kUdpPort);
  if (m_udpFd < 0 || bind(m_udpFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(m_listenFd);
    if (m_udpFd >= 0) close(m_udpFd);
    m_listenFd = m_udpFd = -1;
    return false;
  }
  if (m_cfg.udpBroadcast) {
    m_udpAnyFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    setsockopt(m_udpAnyFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(kUdpPort);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(m_udpAnyFd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
      close(m_udpAnyFd);
      m_udpAnyFd = -1;
    }
  }
  m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_stop = false;
  m_startNs = NowNs();
  m_running = true;
  m_acceptThread = std::thread([this] { AcceptLoop(); });
  m_pushThread = std::thread([this] { PushLoop(); });
  m_udpThread = std::thread([this] { UdpLoop(); });
  return true;
}

void SimSensor::Stop() {
  if (!m_running) return;
  m_stop = true;
  const uint64_t one = 1;
  if (write(m_wakeFd, &one, sizeof one) < 0) {
  }
  m_pushCv.notify_all();
  if (m_acceptThread.joinable()) m_acceptThread.join();
  std::vector<std::shared_ptr<Conn>> conns;
  {
    std::lock_guard<std::mutex> lk(m_connMu);
    conns.swap(m_conns);
  }
  // Shut the connections first so that a push blocked on a full socket returns.
  for (auto& c : conns) {
    c->alive = false;
    shutdown(c->fd, SHUT_RDWR);
  }
  if (m_pushThread.joinable()) m_pushThread.join();
  if (m_udpThread.joinable()) m_udpThread.join();
  for (auto& c : conns) {
    if (c->thread.joinable()) c->thread.join();
    std::lock_guard<std::mutex> g(c->sendMu);
    close(c->fd);
    c->fd = -1;
  }
  for (int* fd : {&m_listenFd, &m_udpFd, &m_udpAnyFd, &m_wakeFd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  {
    std::lock_guard<std::mutex> lk(m_mu);
    m_streaming = false;
    m_transfers.clear();
  }
  m_running = false;
}

void SimSensor::AcceptLoop() {
  while (!m_stop) {
    pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    if (poll(p, 2, 200) <= 0 || !(p[0].revents & POLLIN)) continue;
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int one = 1, buf = 8 << 20;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    auto c = std::make_shared<Conn>();
    c->fd = fd;
    std::lock_guard<std::mutex> lk(m_connMu);
    // Reap connections whose reader has ended.
    for (auto it = m_conns.begin(); it != m_conns.end();) {
      if (!(*it)->alive) {
        if ((*it)->thread.joinable()) (*it)->thread.join();
        {
          std::lock_guard<std::mutex> g((*it)->sendMu);
          close((*it)->fd);
          (*it)->fd = -1;
        }
        it = m_conns.erase(it);
      } else {
        ++it;
      }
    }
    c->id = m_nextConnId++;
    m_conns.push_back(c);
    c->thread = std::thread([this, c] { ReaderLoop(c); });
  }
}

void SimSensor::ReaderLoop(std::shared_ptr<Conn> c) {
  FrameCutter cutter;
  std::vector<uint8_t> buf(64 * 1024);
  while (!m_stop && c->alive) {
    pollfd p{c->fd, POLLIN, 0};
    const int r = poll(&p, 1, 200);
    if (r <= 0) continue;
    const ssize_t n = recv(c->fd, buf.data(), buf.size(), 0);
    if (n <= 0) break;
    cutter.Feed(buf.data(), size_t(n));
    TcpFrame f;
    FrameCutter::Result res;
    while ((res = cutter.Next(f)) == FrameCutter::Result::Frame) {
      HandleRequest(c, f);
      if (!c->alive) break;
    }
    if (res == FrameCutter::Result::Bad) break;  // a sensor drops a peer that breaks framing
  }
  c->alive = false;
  shutdown(c->fd, SHUT_RDWR);
}

void SimSensor::CloseConn(const std::shared_ptr<Conn>& c) {
  std::lock_guard<std::mutex> lk(c->sendMu);
  c->alive = false;
  shutdown(c->fd, SHUT_RDWR);
}

void SimSensor::DropConnections() {
  std::lock_guard<std::mutex> lk(m_connMu);
  for (auto& c : m_conns) CloseConn(c);
}

bool SimSensor::SendBytes(const std::shared_ptr<Conn>& c, const uint8_t* p, size_t n) {
  std::lock_guard<std::mutex> lk(c->sendMu);
  while (n > 0 && c->alive) {
    const ssize_t w = send(c->fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w, n -= size_t(w);
  }
  return n == 0;
}

void SimSensor::Record(uint32_t conn, bool udp, uint32_t type, uint32_t command, uint32_t seq, const uint8_t* p,
                       size_t n) {
  LogEntry e;
  e.timeUs = (NowNs() - m_startNs) / 1000;
  e.connection = conn, e.udp = udp, e.type = type, e.command = command, e.sequence = seq;
  e.payload.assign(p, p + n);
  {
    std::lock_guard<std::mutex> lk(m_logMu);
    if (m_log.size() >= 100000) m_log.erase(m_log.begin(), m_log.begin() + 50000);
    m_log.push_back(std::move(e));
  }
  m_logCv.notify_all();
}

void SimSensor::HandleRequest(const std::shared_ptr<Conn>& c, const TcpFrame& f) {
  Record(c->id, false, f.type, f.command, f.sequence, f.payload.data(), f.payload.size());
  if (f.type != uint32_t(FrameType::Request)) return;  // pushes from the host need no answer

  // Fault lookup: register and data commands match by address too.
  uint32_t address = kAnyAddress;
  const Bytes& p = f.payload;
  if ((f.command == cmd::ReadRegister || f.command == cmd::WriteRegister || f.command == cmd::WriteData ||
       f.command == cmd::ReadData) && p.size() >= 4) {
    address = LoadU32(p.data());
  } else if (f.command == cmd::DataStorage && p.size() >= 8) {
    address = LoadU32(p.data() + 4);
  }
  bool faulted = false;
  Fault fault;
  Reply reply;
  std::vector<uint32_t> resend;
  {
    std::lock_guard<std::mutex> lk(m_mu);
    for (uint32_t key : {address, kAnyAddress}) {
      auto it = m_faults.find({f.command, key});
      if (it == m_faults.end()) continue;
      fault = it->second;
      faulted = true;
      if (it->second.count > 0 && --it->second.count == 0) m_faults.erase(it);
      break;
    }
    if (faulted && fault.action == Fault::CloseSocket) {
      CloseConn(c);
      return;
    }
    if (faulted && fault.action == Fault::Error) {
      reply.result = fault.code;
    } else if (f.command == cmd::StartCapture) {
      reply = OnStart(f, c);
    } else if (f.command == cmd::GetLaserDataByFrameId) {
      reply = OnResend(f, resend);
    } else {
      auto h = m_handlers.find(f.command);
      reply = h == m_handlers.end() ? Reply{kSimUnsupported, {}} : h->second(f);
    }
  }
  if (faulted && fault.action == Fault::NoReply) return;
  if (faulted && fault.action == Fault::Delay) std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
  if (faulted && fault.action == Fault::WrongLength) {
    const int64_t len = std::max<int64_t>(0, int64_t(reply.data.size()) + fault.lengthDelta);
    reply.data.resize(size_t(len), 0);
  }
  const Bytes out = BuildResponse(f.command, f.sequence, reply.result, reply.data.data(), reply.data.size());
  SendBytes(c, out.data(), out.size());
  for (uint32_t id : resend) {
    HistoryRec rec;
    {
      std::lock_guard<std::mutex> lk(m_mu);
      auto it = m_history.find(id);
      if (it == m_history.end()) continue;
      rec = it->second;
    }
    SendFrame(c, rec.frame, rec.lastLine, nullptr);
  }
}

Reply SimSensor::OnReadRegister(const TcpFrame& f) {
  if (f.payload.size() == 8) return OnIndexedRead(LoadU32(f.payload.data()), LoadU32(f.payload.data() + 4));
  if (f.payload.size() != 4) return {kSimBadRequest, {}};
  Reply r;
  r.result = m_regs.Read(LoadU32(f.payload.data()), r.data);
  if (r.result != 0) r.data.clear();
  return r;
}

// Register reads that carry an index argument: names and types of the
// sensor-listed registers and the swing log lines. Texts end with a zero.
Reply SimSensor::OnIndexedRead(uint32_t address, uint32_t index) {
  auto text = [](const std::string& t) {
    Bytes b(t.begin(), t.end());
    b.push_back(0);
    return Reply{0, b};
  };
  switch (address) {
    case reg::AutoRegName:
      if (index >= m_autoRegs.size()) return {kSimBadRequest, {}};
      return text(m_autoRegs[index].name);
    case reg::AutoRegType:
      if (index >= m_autoRegs.size()) return {kSimBadRequest, {}};
      return {0, U32s({m_autoRegs[index].type})};
    case reg::SwingLog:
      if (index >= m_swingLog.size()) return {kSimBadRequest, {}};
      return text(m_swingLog[index]);
    default:
      return {kSimUnsupported, {}};
  }
}

void SimSensor::InstallAutoRegisters() {
  for (uint32_t a = reg::AutoRegValues; m_regs.Has(a); a += 4) m_regs.Remove(a);
  for (size_t j = 0; j < m_autoRegs.size(); ++j) {
    const uint32_t a = reg::AutoRegValues + 4 * uint32_t(j);
    m_regs.Define(RegisterDef{a, 4, kRegRW, m_autoRegs[j].value, nullptr, "sensor-listed register"});
  }
}

void SimSensor::SetAutoRegisters(const std::vector<AutoReg>& regs) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_autoRegs = regs;
  InstallAutoRegisters();
}

void SimSensor::SetEmmcLog(uint32_t kind, const Bytes& log) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_emmcLogs[kind] = log;
}

void SimSensor::SetSwingLog(const std::vector<std::string>& lines) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_swingLog = lines;
}

namespace {
uint64_t DebugAddress(uint32_t sub, uint64_t offset) { return (uint64_t(0x200 + sub) << 32) + offset; }
bool IsChunkedDebug(uint32_t sub) { return (sub >= 1 && sub <= 4) || sub == 12 || sub == 13; }
}  // namespace

Bytes SimSensor::ReadDebugArea(uint32_t sub, uint32_t offset, size_t n) const {
  std::lock_guard<std::mutex> lk(m_mu);
  Bytes b(n);
  m_flash.Read(DebugAddress(sub, offset), b.data(), n);
  return b;
}

void SimSensor::WriteDebugArea(uint32_t sub, uint32_t offset, const Bytes& data) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_flash.Write(DebugAddress(sub, offset), data.data(), data.size());
}

std::optional<uint32_t> SimSensor::DebugValue(uint32_t sub) const {
  std::lock_guard<std::mutex> lk(m_mu);
  auto it = m_debugValues.find(sub);
  if (it == m_debugValues.end()) return std::nullopt;
  return it->second;
}

// Debug command 200: uint32 sub-command first. Chunked kinds move bytes of a
// debug area per sub-command: reads {sub, 0x83000000, 1, length} to open,
// {sub, A, 2, offset, n} per chunk (bytes at A + offset), {sub, A, 3} to close;
// writes {sub, 1, length}, {sub, 2, offset, n, bytes}, {sub, 3}.
Reply SimSensor::OnDebug(const TcpFrame& f) {
  const Bytes& p = f.payload;
  if (p.size() < 4) return {kSimBadRequest, {}};
  const size_t words = p.size() / 4;
  auto w = [&](size_t i) { return LoadU32(&p[4 * i]); };
  const uint32_t sub = w(0);
  if (IsChunkedDebug(sub)) {
    if (words >= 4 && w(1) == 0x83000000u && w(2) == 1 && p.size() == 16) {  // read open
      m_debugTransfers[sub] = w(3);
      return {};
    }
    if (p.size() == 20 && w(2) == 2) {  // read chunk
      const uint64_t offset = w(3), n = w(4);
      if (!m_debugTransfers.count(sub) || n > 0x8000 || offset + n > m_debugTransfers[sub]) return {kSimBadRequest, {}};
      Reply r;
      r.data.resize(size_t(n));
      m_flash.Read(DebugAddress(sub, uint64_t(w(1)) + offset), r.data.data(), size_t(n));
      return r;
    }
    if (p.size() == 12 && w(2) == 3) {  // read close
      m_debugTransfers.erase(sub);
      return {};
    }
    if (p.size() == 12 && w(1) == 1) {  // write open
      m_debugTransfers[sub] = w(2);
      return {};
    }
    if (p.size() >= 16 && w(1) == 2) {  // write chunk
      const uint64_t offset = w(2), n = w(3);
      if (!m_debugTransfers.count(sub) || p.size() != 16 + n || offset + n > m_debugTransfers[sub])
        return {kSimBadRequest, {}};
      if (!m_flash.Write(DebugAddress(sub, offset), &p[16], size_t(n))) return {kSimNoSpace, {}};
      return {};
    }
    if (p.size() == 8 && w(1) == 3) {  // write close
      m_debugTransfers.erase(sub);
      return {};
    }
    return {kSimBadRequest, {}};
  }
  switch (sub) {
    case dbg::SetOutputLaserDataType:
    case dbg::SetAlgoMask:
    case dbg::SetDebugCap:
    case dbg::SetTestPattern:
    case dbg::EnablePrintLog:
    case dbg::ShowCModeImage:
    case dbg::OutputTestData:
      if (p.size() != 8) return {kSimBadRequest, {}};
      m_debugValues[sub] = w(1);
      return {};
    case dbg::ClearProgramInfo:
    case dbg::ToggleLight:
    case dbg::Reboot:
      if (p.size() != 4) return {kSimBadRequest, {}};
      m_debugValues[sub] = 1;
      return {};
    case dbg::ReadSwingRegVal: {
      if (p.size() != 12 || w(2) > 1024) return {kSimBadRequest, {}};
      Reply r;
      for (uint32_t i = 0; i < w(2); ++i) AppendU32(r.data, w(1) + i);
      return r;
    }
    case dbg::SwingCalibROI:
      return {0, U32s({0, 1280, 0, 1024, 0, 1280, 0, 1024})};
    case dbg::DebugAddr:
      if (p.size() != 8) return {kSimBadRequest, {}};
      return {0, U32s({0x10000000u + w(1)})};
    case dbg::SwingLogCount:
      return {0, U32s({uint32_t(m_swingLog.size())})};
    case dbg::EmmcLogSize: {
      if (p.size() != 8) return {kSimBadRequest, {}};
      auto it = m_emmcLogs.find(w(1));
      return {0, U32s({it == m_emmcLogs.end() ? 0u : uint32_t(it->second.size())})};
    }
    case dbg::EmmcLogChunk: {
      if (p.size() != 16) return {kSimBadRequest, {}};
      auto it = m_emmcLogs.find(w(1));
      const uint64_t offset = w(2), n = w(3);
      if (it == m_emmcLogs.end() || n > 1024 || offset + n > it->second.size()) return {kSimBadRequest, {}};
      return {0, Bytes(it->second.begin() + long(offset), it->second.begin() + long(offset + n))};
    }
    case dbg::CurrentCalibParam:
      return {0, U32s({m_debugValues.count(dbg::CurrentCalibParam) ? m_debugValues[dbg::CurrentCalibParam] : 0u})};
    case dbg::TestSwingTime:
      return {0, Doubles({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})};
    default:
      return {kSimUnsupported, {}};
  }
}

// Command 22: {2, flag} switches the channel; {1, 1, total}, {1, 2, offset,
// n, bytes}, {1, 3} carry a custom transfer, chunks of at most 2 MiB in order.
Reply SimSensor::OnPSChannel(const TcpFrame& f) {
  const Bytes& p = f.payload;
  if (p.size() < 8) return {kSimBadRequest, {}};
  const uint32_t kind = LoadU32(&p[0]), step = LoadU32(&p[4]);
  if (kind == 2) return p.size() == 8 ? Reply{} : Reply{kSimBadRequest, {}};
  if (kind != 1) return {kSimUnsupported, {}};
  if (step == 1 && p.size() == 12) {
    m_psOpen = true;
    m_psTransfer = LoadU32(&p[8]);
    m_psReceived = 0;
    return {};
  }
  if (step == 2 && p.size() >= 16) {
    const uint64_t offset = LoadU32(&p[8]), n = LoadU32(&p[12]);
    if (!m_psOpen || n > 0x200000 || p.size() != 16 + n || offset != m_psReceived || offset + n > m_psTransfer)
      return {kSimBadRequest, {}};
    m_psReceived += n;
    return {};
  }
  if (step == 3 && p.size() == 8) {
    const bool complete = m_psOpen && m_psReceived == m_psTransfer;
    m_psOpen = false;
    return complete ? Reply{} : Reply{kSimBadRequest, {}};
  }
  return {kSimBadRequest, {}};
}

Reply SimSensor::OnWriteRegister(const TcpFrame& f) {
  if (f.payload.size() < 4) return {kSimBadRequest, {}};
  return {m_regs.Write(LoadU32(f.payload.data()), f.payload.data() + 4, f.payload.size() - 4), {}};
}

Reply SimSensor::OnStart(const TcpFrame& f, const std::shared_ptr<Conn>& c) {
  if (f.payload.size() != 0 && f.payload.size() != 4) return {kSimBadRequest, {}};
  if (!m_streaming) {
    // A new stream numbers its frames from 0.
    m_frameCounter = 0;
    m_history.clear();
    m_historyOrder.clear();
    m_historyHead = 0;
    m_held.clear();
    m_streaming = true;
  }
  m_streamConn = c;
  ++m_rateEpoch;
  m_pushCv.notify_all();
  return {};
}

Reply SimSensor::OnStop(const TcpFrame&) {
  m_streaming = false;
  m_held.clear();
  return {};
}

Reply SimSensor::OnOutputData(const TcpFrame&) {
  const Shape s = CurrentShape();
  return {0, BuildLaserFrame(SpecFor(s, m_frameCounter))};
}

Reply SimSensor::OnNetConfig(const TcpFrame& f) {
  const Bytes& p = f.payload;
  if (p.size() < 2) return {kSimBadRequest, {}};
  switch (LoadU16(p.data())) {
    case netop::QueryDeviceInfo: {
      DeviceIdentity id = m_identity;
      id.capability = kCapDelta | (m_cfg.singleEye ? kCapSingleEye : 0) | m_cfg.capabilityExtra;
      return {0, BuildDeviceInfoPayload(id)};
    }
    case netop::SetMAC:
      if (p.size() != 8) return {kSimBadRequest, {}};
      std::memcpy(m_identity.mac, p.data() + 2, 6);
      return {};
    case netop::SetIPType:
      if (p.size() != 6) return {kSimBadRequest, {}};
      m_ipSettings.type = LoadU32(p.data() + 2);
      return {};
    case netop::SetIPConfig:
      return ParseSetIpConfigPayload(p.data(), p.size(), m_ipSettings) ? Reply{} : Reply{kSimBadRequest, {}};
    case netop::QueryIPConfig:
      return {0, BuildIpReport(m_ipSettings)};
    default:
      return {kSimUnsupported, {}};
  }
}

// Chunked transfer: {address, op, third, fourth} after an optional prefix.
// Command 13 writes and 14 reads by address; command 208 carries a prefix
// word (1 write, 2 read) and addresses storage by file id.
Reply SimSensor::OnTransfer(const TcpFrame& f) {
  const Bytes& p = f.payload;
  size_t pre = 0;
  bool write = f.command == cmd::WriteData;
  bool byFileId = false;
  if (f.command == cmd::DataStorage) {
    if (p.size() < 4) return {kSimBadRequest, {}};
    const uint32_t sub = LoadU32(p.data());
    if (sub != 1 && sub != 2) return {kSimUnsupported, {}};
    pre = 4, write = sub == 1, byFileId = true;
  }
  if (p.size() < pre + 8) return {kSimBadRequest, {}};
  const uint32_t address = LoadU32(&p[pre]);
  const uint32_t op = LoadU32(&p[pre + 4]);
  const uint64_t key = (uint64_t(f.command) << 32) | address;
  const uint64_t base = byFileId ? FileIdAddress(address, 0) : AreaAddress(address);
  switch (op) {
    case 1:  // open with total size (and an optional 64-bit extra value)
      if (p.size() != pre + 12 && p.size() != pre + 20) return {kSimBadRequest, {}};
      m_transfers[key] = Transfer{base, LoadU32(&p[pre + 8])};
      return {};
    case 2: {  // chunk
      auto it = m_transfers.find(key);
      if (it == m_transfers.end() || p.size() < pre + 16) return {kSimBadRequest, {}};
      const uint64_t offset = LoadU32(&p[pre + 8]), len = LoadU32(&p[pre + 12]);
      if (len > 0x8000 || offset + len > it->second.size) return {kSimBadRequest, {}};
      if (write) {
        if (p.size() != pre + 16 + len) return {kSimBadRequest, {}};
        if (!m_flash.Write(it->second.base + offset, &p[pre + 16], size_t(len))) return {kSimNoSpace, {}};
        return {};
      }
      if (p.size() != pre + 16) return {kSimBadRequest, {}};
      Reply r;
      r.data.resize(size_t(len));
      m_flash.Read(it->second.base + offset, r.data.data(), size_t(len));
      return r;
    }
    case 3:  // close; closing an area that is not open is fine
      m_transfers.erase(key);
      return {};
    default:
      return {kSimBadRequest, {}};
  }
}

// Resend request: frames still held are sent again after the reply; the reply
// lists the ids that are gone.
Reply SimSensor::OnResend(const TcpFrame& f, std::vector<uint32_t>& resend) {
  if (f.payload.size() != 8) return {kSimBadRequest, {}};
  const uint32_t first = LoadU32(f.payload.data()), last = LoadU32(f.payload.data() + 4);
  if (last < first || uint64_t(last) - first >= 4096) return {kSimBadRequest, {}};
  Reply r;
  for (uint64_t id = first; id <= last; ++id) {
    const bool have = m_history.count(uint32_t(id)) && !m_lost.count(uint32_t(id));
    if (have) {
      resend.push_back(uint32_t(id));
    } else {
      AppendU32(r.data, uint32_t(id));
    }
  }
  return r;
}

void SimSensor::UdpLoop() {
  uint8_t buf[2048];
  while (!m_stop) {
    pollfd p[3] = {{m_udpFd, POLLIN, 0}, {m_udpAnyFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    if (poll(p, 3, 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || !(p[i].revents & POLLIN)) continue;
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      const ssize_t n = recvfrom(p[i].fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n > 0) HandleUdp(m_udpFd, buf, size_t(n), &from, fl);
    }
  }
}

void SimSensor::HandleUdp(int fd, const uint8_t* p, size_t n, const void* from, unsigned fromLen) {
  UdpRequest req;
  if (!ParseUdpRequest(p, n, req)) return;
  Record(0, true, req.command, req.innerCommand, req.sequence, req.payload.data(), req.payload.size());
  std::vector<Bytes> replies;
  {
    std::lock_guard<std::mutex> lk(m_mu);
    static const uint8_t kAll[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t* id = reinterpret_cast<const uint8_t*>(m_identity.serial);
    if (std::memcmp(req.target, kAll, 8) != 0 && std::memcmp(req.target, id, 8) != 0) return;
    if (m_faults.count({kUdpCommand | req.command, kAnyAddress})) return;  // silent on UDP
    if (req.command == 2) {
      DeviceIdentity ident = m_identity;
      ident.capability = kCapDelta | (m_cfg.singleEye ? kCapSingleEye : 0) | m_cfg.capabilityExtra;
      const Bytes info = BuildDeviceInfoPayload(ident);
      replies.push_back(BuildUdpReply(id, 2, req.sequence, info.data(), info.size(), true));
    } else if (req.command == 1 && req.innerCommand == cmd::NetConfig && req.payload.size() >= 2) {
      const uint16_t op = LoadU16(req.payload.data());
      if (op == netop::SetIPConfig && ParseSetIpConfigPayload(req.payload.data(), req.payload.size(), m_ipSettings)) {
        replies.push_back(BuildUdpReply(id, 5, req.sequence, nullptr, 0, false));
      } else if (op == netop::SetIPType && req.payload.size() == 6) {
        m_ipSettings.type = LoadU32(req.payload.data() + 2);
        replies.push_back(BuildUdpReply(id, 5, req.sequence, nullptr, 0, false));
      } else if (op == netop::QueryIPConfig) {
        const Bytes report = BuildIpReport(m_ipSettings);
        replies.push_back(BuildUdpReply(id, 4, req.sequence, report.data(), report.size(), false));
        replies.push_back(BuildUdpReply(id, 8, req.sequence, nullptr, 0, false));
      }
    }
  }
  for (const Bytes& r : replies)
    sendto(fd, r.data(), r.size(), 0, static_cast<const sockaddr*>(from), socklen_t(fromLen));
}

uint32_t SimSensor::FrameWord(uint32_t frame) const {
  return m_regs.GetU32(reg::FrameIdMode) ? (frame & 0xFFFF) : frame;
}

SimSensor::Shape SimSensor::CurrentShape() const {
  const uint32_t project = m_regs.GetU32(reg::ProjectType);
  return Shape{m_cfg.scene,
               m_cfg.points,
               m_regs.GetU32(reg::DeltaStream) != 0,
               m_cfg.singleEye,
               m_cfg.images,
               project >= 1 && project <= 4,
               m_cfg.imageWidth,
               m_cfg.imageHeight};
}

LaserFrameSpec SimSensor::SpecFor(const Shape& s, uint32_t frame) const {
  LaserFrameSpec spec;
  Scene scene(s.scene, s.points);
  spec.frameWord = FrameWord(frame);
  spec.encoder = uint16_t(frame * m_cfg.encoderStep);
  spec.lastLine = m_cfg.scanFrames && (frame + 1) % m_cfg.scanFrames == 0;
  spec.timeStamp = uint32_t(uint64_t(frame) * 200000);  // 1 ms per frame in 5 ns ticks
  spec.header40 = s.header40;
  spec.delta = s.delta;
  spec.singleEye = s.singleEye;
  spec.points = scene.Line(frame);
  if (s.singleEye) {
    spec.firstEyeCount = uint16_t(spec.points.size() / 2);
    spec.tearFirst = scene.Tear(frame, true);
    spec.tearSecond = scene.Tear(frame, false);
  }
  spec.images = s.images;
  spec.imageWidth = s.imageWidth;
  spec.imageHeight = s.imageHeight;
  return spec;
}

LaserFrameSpec SimSensor::FrameSpec(uint32_t frame) const {
  std::lock_guard<std::mutex> lk(m_mu);
  return SpecFor(CurrentShape(), frame);
}

std::vector<Point> SimSensor::ScenePoints(uint32_t frame) const {
  std::lock_guard<std::mutex> lk(m_mu);
  return Scene(m_cfg.scene, m_cfg.points).Line(frame);
}

std::shared_ptr<const SimSensor::FrameCache> SimSensor::Cache() {
  std::unique_lock<std::mutex> lk(m_mu);
  const Shape s = CurrentShape();
  if (m_cache && m_cache->shape == s) return m_cache;
  lk.unlock();
  auto c = std::make_shared<FrameCache>();
  c->shape = s;
  c->frames.resize(Scene::kPeriod);
  lk.lock();
  m_cache = c;
  return c;
}

// Sends frame number `frame` from the cache: the TCP head and the first 256
// frame bytes are patched per frame, the rest goes out of the cache as it is.
bool SimSensor::SendFrame(const std::shared_ptr<Conn>& c, uint32_t frame, bool lastLine, const FrameFault* fault,
                          bool more) {
  auto cache = Cache();
  std::shared_ptr<const Bytes> built;
  {
    std::lock_guard<std::mutex> g(cache->mu);
    auto& slot = cache->frames[frame % Scene::kPeriod];
    if (!slot) {
      LaserFrameSpec spec;
      {
        std::lock_guard<std::mutex> lk(m_mu);
        spec = SpecFor(cache->shape, frame % Scene::kPeriod);
      }
      slot = std::make_shared<const Bytes>(BuildLaserFrame(spec));
    }
    built = slot;
  }
  const Bytes& body = *built;
  uint8_t head[20 + kFrameHeadSize];
  std::memcpy(head + 20, body.data(), kFrameHeadSize);
  uint32_t word;
  {
    std::lock_guard<std::mutex> lk(m_mu);
    word = FrameWord(frame);
  }
  PatchLaserFrame(head + 20, kFrameHeadSize, cache->shape.header40, word, uint16_t(frame * m_cfg.encoderStep),
                  lastLine, uint32_t(uint64_t(frame) * 200000));
  size_t bodyLen = body.size();
  char tail[4] = {'Q', 'X', 'E', 'E'};
  uint32_t lengthField = uint32_t(bodyLen + kTcpOverhead);
  if (fault) {
    if (fault->kind == FrameFault::Truncate) {
      bodyLen = std::min<size_t>(bodyLen, fault->arg);
      lengthField = uint32_t(bodyLen + kTcpOverhead);
    } else if (fault->kind == FrameFault::CorruptTail) {
      tail[3] = 'X';
    } else if (fault->kind == FrameFault::BadLength) {
      lengthField -= 1;
    } else if (fault->kind == FrameFault::BadKind) {
      StoreU32(head + 20 + HeaderOffset(cache->shape.header40) + 4, 5);
    }
  }
  std::memcpy(head, "QXEB", 4);
  StoreU32(head + 4, lengthField);
  StoreU32(head + 8, uint32_t(FrameType::Push));
  StoreU32(head + 12, cmd::LaserData);
  StoreU32(head + 16, frame);
  const size_t headLen = 20 + std::min<size_t>(kFrameHeadSize, bodyLen);
  iovec iov[3] = {{head, headLen},
                  {const_cast<uint8_t*>(body.data()) + kFrameHeadSize, bodyLen > kFrameHeadSize ? bodyLen - kFrameHeadSize : 0},
                  {tail, 4}};
  std::lock_guard<std::mutex> lk(c->sendMu);
  size_t left = iov[0].iov_len + iov[1].iov_len + 4;
  int first = 0;
  while (left > 0 && c->alive) {
    msghdr m{};
    m.msg_iov = iov + first;
    m.msg_iovlen = size_t(3 - first);
    const ssize_t w = sendmsg(c->fd, &m, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
    if (w <= 0) return false;
    left -= size_t(w);
    size_t done = size_t(w);
    while (first < 3 && done >= iov[first].iov_len) done -= iov[first++].iov_len;
    if (first < 3) {
      iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + done;
      iov[first].iov_len -= done;
    }
  }
  if (left == 0) ++m_framesSent;
  return left == 0;
}

void SimSensor::PushOneFrame(bool more) {
  std::shared_ptr<Conn> c;
  uint32_t frame;
  bool lastLine, stopAfter;
  std::vector<HistoryRec> toSend;
  std::optional<FrameFault> fault;
  {
    std::lock_guard<std::mutex> lk(m_mu);
    c = m_streamConn.lock();
    if (!c || !c->alive || !m_streaming) return;
    frame = m_frameCounter++;
    lastLine = m_cfg.scanFrames && (frame + 1) % m_cfg.scanFrames == 0;
    stopAfter = lastLine && m_cfg.stopAfterScan;
    const uint32_t id = FrameWord(frame);
    const HistoryRec rec{frame, lastLine};
    // History ring for resend requests.
    if (m_history.count(id) == 0) {
      if (m_historyOrder.size() < std::max<size_t>(m_cfg.historyFrames, 1)) {
        m_historyOrder.push_back(id);
      } else {
        m_history.erase(m_historyOrder[m_historyHead]);
        m_historyOrder[m_historyHead] = id;
        m_historyHead = (m_historyHead + 1) % m_historyOrder.size();
      }
    }
    m_history[id] = rec;
    m_lost.erase(id);
    for (auto it = m_frameFaults.begin(); it != m_frameFaults.end(); ++it) {
      if (it->frameId != id) continue;
      fault = *it;
      m_frameFaults.erase(it);
      break;
    }
    if (fault && fault->kind == FrameFault::Lose) m_lost[id] = true;
    if (fault && fault->kind == FrameFault::Hold) m_held.push_back({fault->arg + 1, rec});
    const bool send = !fault || (fault->kind != FrameFault::Drop && fault->kind != FrameFault::Lose &&
                                 fault->kind != FrameFault::Hold);
    if (send) toSend.push_back(rec);
    // Held frames go out after their count of later frames.
    for (auto it = m_held.begin(); it != m_held.end();) {
      if (--it->first == 0) {
        toSend.push_back(it->second);
        it = m_held.erase(it);
      } else {
        ++it;
      }
    }
    if (stopAfter) m_streaming = false;
  }
  for (size_t i = 0; i < toSend.size(); ++i) {
    const bool own = i == 0 && toSend[i].frame == frame;
    SendFrame(c, toSend[i].frame, toSend[i].lastLine, own && fault ? &*fault : nullptr, more);
  }
}

void SimSensor::PushLoop() {
  uint64_t epoch = ~0ull, startNs = 0, sent = 0;
  while (!m_stop) {
    double rate;
    uint32_t manual;
    {
      std::unique_lock<std::mutex> lk(m_mu);
      m_pushCv.wait_for(lk, std::chrono::milliseconds(50), [this] {
        return m_stop || (m_streaming && (m_cfg.rate != 0 || m_manual > 0));
      });
      if (m_stop) break;
      if (!m_streaming) {
        m_manual = 0;
        continue;
      }
      rate = m_cfg.rate;
      manual = m_manual;
      m_manual = 0;
      if (epoch != m_rateEpoch) {
        epoch = m_rateEpoch;
        startNs = NowNs();
        sent = 0;
      }
    }
    uint64_t due = manual;
    if (rate < 0) {
      due += 64;
    } else if (rate > 0) {
      const double elapsed = double(NowNs() - startNs) * 1e-9;
      const uint64_t target = uint64_t(elapsed * rate) + 1;
      if (target > sent) {
        due += std::min<uint64_t>(target - sent, 512);
        sent += std::min<uint64_t>(target - sent, 512);
        if (target > sent) sent = target;  // far behind: do not burst without end
      }
    }
    // MSG_MORE lets the socket coalesce a burst; the last frame of it flushes.
    for (uint64_t i = 0; i < due && !m_stop; ++i) PushOneFrame(i + 1 < due);
    if (rate > 0 && due == manual) {
      const double nextNs = double(sent) / rate * 1e9;
      const uint64_t wake = startNs + uint64_t(nextNs);
      const uint64_t now = NowNs();
      if (wake > now) std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<uint64_t>(wake - now, 20000000)));
    }
  }
}

void SimSensor::SendFrames(uint32_t n) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_manual += n;
  m_pushCv.notify_all();
}

bool SimSensor::Push(uint32_t command, const Bytes& payload) {
  std::shared_ptr<Conn> c;
  {
    std::lock_guard<std::mutex> lk(m_mu);
    c = m_streamConn.lock();
  }
  if (!c || !c->alive) {
    std::lock_guard<std::mutex> lk(m_connMu);
    for (auto it = m_conns.rbegin(); it != m_conns.rend(); ++it) {
      if ((*it)->alive) {
        c = *it;
        break;
      }
    }
  }
  if (!c) return false;
  const Bytes f = BuildTcpFrame(FrameType::Push, command, 0, payload.data(), payload.size());
  return SendBytes(c, f.data(), f.size());
}

void SimSensor::DefineRegister(const RegisterDef& def) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_regs.Define(def);
}
void SimSensor::RemoveRegister(uint32_t address) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_regs.Remove(address);
}
bool SimSensor::SetRegister(uint32_t address, const Bytes& value) {
  std::lock_guard<std::mutex> lk(m_mu);
  return m_regs.Set(address, value);
}
bool SimSensor::SetRegisterU32(uint32_t address, uint32_t value) {
  std::lock_guard<std::mutex> lk(m_mu);
  return m_regs.SetU32(address, value);
}
std::optional<Bytes> SimSensor::GetRegister(uint32_t address) const {
  std::lock_guard<std::mutex> lk(m_mu);
  return m_regs.Get(address);
}
std::optional<RegisterDef> SimSensor::RegisterDefinition(uint32_t address) const {
  std::lock_guard<std::mutex> lk(m_mu);
  const RegisterDef* d = m_regs.Def(address);
  return d ? std::optional<RegisterDef>(*d) : std::nullopt;
}
void SimSensor::WriteStorage(uint64_t address, const Bytes& data) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_flash.Write(address, data.data(), data.size());
}
Bytes SimSensor::ReadStorage(uint64_t address, size_t n) const {
  std::lock_guard<std::mutex> lk(m_mu);
  Bytes b(n);
  m_flash.Read(address, b.data(), n);
  return b;
}
void SimSensor::CorruptStorage(uint64_t address, size_t n) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_flash.Corrupt(address, n);
}
void SimSensor::WriteAppParam(uint32_t key, const Bytes& data, bool primary, bool backup) {
  const Bytes slot = BuildAppParamSlot(data.data(), data.size());
  if (slot.empty()) return;
  std::lock_guard<std::mutex> lk(m_mu);
  if (primary) m_flash.Write(AppParamSlotAddress(key, false), slot.data(), slot.size());
  if (backup) m_flash.Write(AppParamSlotAddress(key, true), slot.data(), slot.size());
}

void SimSensor::SetCommandHandler(uint32_t command, CommandHandler handler) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_handlers[command] = std::move(handler);
}
void SimSensor::SetFault(uint32_t command, uint32_t address, const Fault& fault) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_faults[{command, address}] = fault;
}
void SimSensor::ClearFaults() {
  std::lock_guard<std::mutex> lk(m_mu);
  m_faults.clear();
  m_frameFaults.clear();
}
void SimSensor::SetHeartbeatSilent(bool silent) {
  std::lock_guard<std::mutex> lk(m_mu);
  if (silent) {
    m_faults[{cmd::CheckOnline, kAnyAddress}] = Fault{Fault::NoReply};
  } else {
    m_faults.erase({cmd::CheckOnline, kAnyAddress});
  }
}
void SimSensor::AddFrameFault(const FrameFault& fault) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_frameFaults.push_back(fault);
}

void SimSensor::SetRate(double rate) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_cfg.rate = rate;
  ++m_rateEpoch;
  m_pushCv.notify_all();
}
void SimSensor::SetScene(SceneKind kind, uint32_t points) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_cfg.scene = kind;
  m_cfg.points = std::min<uint32_t>(points, 65535);
}
void SimSensor::SetDelta(bool on) { SetRegisterU32(reg::DeltaStream, on ? 1 : 0); }
void SimSensor::SetSingleEye(bool on) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_cfg.singleEye = on;
}
void SimSensor::SetImages(bool on) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_cfg.images = on;
}
void SimSensor::SetScan(uint32_t scanFrames, bool stopAfterScan) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_cfg.scanFrames = scanFrames;
  m_cfg.stopAfterScan = stopAfterScan;
}
bool SimSensor::Streaming() const {
  std::lock_guard<std::mutex> lk(m_mu);
  return m_streaming;
}

std::vector<LogEntry> SimSensor::Log() const {
  std::lock_guard<std::mutex> lk(m_logMu);
  return m_log;
}
std::vector<LogEntry> SimSensor::Log(uint32_t command) const {
  std::lock_guard<std::mutex> lk(m_logMu);
  std::vector<LogEntry> out;
  for (const auto& e : m_log)
    if (!e.udp && e.command == command) out.push_back(e);
  return out;
}
void SimSensor::ClearLog() {
  std::lock_guard<std::mutex> lk(m_logMu);
  m_log.clear();
}
size_t SimSensor::CountCommand(uint32_t command) const {
  std::lock_guard<std::mutex> lk(m_logMu);
  return size_t(std::count_if(m_log.begin(), m_log.end(), [&](const LogEntry& e) { return !e.udp && e.command == command; }));
}
bool SimSensor::WaitForCommand(uint32_t command, size_t count, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lk(m_logMu);
  return m_logCv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
    return size_t(std::count_if(m_log.begin(), m_log.end(),
                                [&](const LogEntry& e) { return !e.udp && e.command == command; })) >= count;
  });
}
size_t SimSensor::Connections() const {
  std::lock_guard<std::mutex> lk(m_connMu);
  return size_t(std::count_if(m_conns.begin(), m_conns.end(), [](const auto& c) { return bool(c->alive); }));
}
DeviceIdentity SimSensor::Identity() const {
  std::lock_guard<std::mutex> lk(m_mu);
  return m_identity;
}
IpSettings SimSensor::AddressSettings() const {
  std::lock_guard<std::mutex> lk(m_mu);
  return m_ipSettings;
}

}  // namespace qxsim
