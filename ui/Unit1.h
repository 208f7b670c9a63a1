#pragma once
// The main window. It builds the fixed layout, runs the start-up, owns the
// timers and wires every control to the engine and display functions; the
// computations themselves live in engine/, files/, tuning/ and the pure parts
// of ui/. The class is defined over several files by concern (Unit1*.cpp).

#include <QCheckBox>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "display/RecentTicks.h"
#include "engine/Board.h"
#include "engine/ControllerState.h"
#include "engine/TickHooks.h"
#include "files/DataLogLine.h"
#include "files/ProcessFile.h"
#include "loop/LoopShare.h"
#include "tuning/MeasuredStep.h"
#include "ui/Controls.h"
#include "ui/FigureFile.h"
#include "ui/SampleTimer.h"

class ChartWidget;
class IdentifyDialog;
class QDialog;
class QTextBrowser;
class RelayDialog;
class ProcessKindDialog;
class RulesDialog;
class StepTestDialog;
class FramePacer;
namespace pidlab {
struct ChartFigure;
class StripChart;
class DataLogFile;
class LoopThread;
class WindowTickHooks;
}  // namespace pidlab

// What differs between the two programs.
struct ProgramVariant {
  QString board_name;     // in the caption: "VM110" or "VM167"
  QPoint first_position;  // where the window first opens
  pidlab::LogLayout log_layout = pidlab::LogLayout::TwoInputs;
  // The decimal separator of number texts; by default the operator's, from
  // the system locale (tests set it to run with either separator).
  std::optional<char> decimal_sep;
};
ProgramVariant VariantForBoard(const char* board_name);

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  TForm1(std::unique_ptr<pidlab::Board> board, const ProgramVariant& variant, QWidget* parent = nullptr);
  ~TForm1() override;

  // The loop's state. The window's handlers change it with the loop held
  // (LoopHold); tests that run no loop thread read and set it directly.
  pidlab::ControllerState& State() { return *state_; }
  pidlab::LoopThread& Loop() { return *loop_; }

  // Holds the loop between two ticks for a handler's change (Unit1Loop.cpp).
  // The first hold shows what the ticks before it handed over, so a handler
  // finds the window as those ticks left it. Nested holds are free.
  class LoopHold {
   public:
    explicit LoopHold(TForm1& w);
    ~LoopHold();
    LoopHold(const LoopHold&) = delete;
    LoopHold& operator=(const LoopHold&) = delete;

   private:
    TForm1& w_;
  };
  // Lets the loop run while a modal dialog waits for the operator.
  class LoopRelease {
   public:
    explicit LoopRelease(TForm1& w);
    ~LoopRelease();
    LoopRelease(const LoopRelease&) = delete;
    LoopRelease& operator=(const LoopRelease&) = delete;

   private:
    TForm1& w_;
    int depth_;
  };
  // A handler, wrapped to run under a LoopHold.
  template <typename F>
  auto Held(F f) {
    return [this, f] {
      {
        const LoopHold hold(*this);
        f();
      }
      FollowModelAfterHandler();
    };
  }
  char DecimalSeparator() const { return decimal_sep_; }
  pidlab::StripChart& Chart() { return *chart_; }
  // Holds the window's repaints to one a frame (Unit1Display.cpp).
  FramePacer& Pacer() { return *pacer_; }
  // Number text with the operator's decimal separator.
  QString Num(double v) const;

  // --- 1. Board status and reference ---
  QLineEdit* InitEdit;
  QLineEdit *RefLowEdit, *RefHighEdit, *RefPeriodEdit;
  QCheckBox* AutoRefBox;
  QPushButton* refButton;
  QLineEdit* refEdit;
  QPushButton* loadButton;
  QLineEdit* loadEdit;
  QLineEdit *yEdit, *uEdit;
  ColourBox* Sat;
  // --- 2. Controller parameters and pole placement ---
  QPushButton *KButton, *TiButton, *TdButton, *NButton, *hButton, *ToButton;
  QLineEdit *KEdit, *TiEdit, *TdEdit, *NEdit, *hEdit, *ToEdit;
  QPushButton *CalcParamButton, *SetParamButton;
  QLabel *wLabel, *zetaLabel, *alfaLabel;
  QLineEdit *wnEdit, *zEdit, *alfaEdit;
  // --- 3. Bars, modes and the variable list ---
  ColourBox *yBar, *refBar, *refBar1;
  QPushButton *resetButton, *AWButton, *IntegButton;
  ColourBox *AW, *Integ;
  QListWidget* VarBox;
  // --- 4. Simulated process ---
  QCheckBox* SimuBox;
  QPushButton *SigmaButton, *quantButton, *kmButton, *SetProcParButton, *tauButton, *T1Button, *T2Button;
  QLineEdit *SigmaEdit, *quantEdit, *kmEdit, *T1Edit, *T2Edit, *tauEdit;
  // --- 5. P, I and D bars ---
  ColourBox *PBar, *IBar, *DBar;
  QLabel *P_label, *I_label, *D_label;
  ClickLabel* PIDbarButton;
  // --- 6. Strip chart ---
  ChartWidget* PlotWin;
  ColourBox* PlotOnOff;
  QPushButton *tzeroButton, *tscaleButton;
  QLineEdit* tscaleEdit;
  ClickLabel *PlotX_label, *zLabel, *P_plot, *I_plot, *D_plot;
  // --- 7. Manual control, PWM and filters ---
  QCheckBox *ManualBox, *PWMBox;
  QPushButton *uButton, *N_pwm_Button, *d_pwm_Button, *Tu_Button, *Ty_Button, *TrefButton;
  QLineEdit *umanEdit, *N_pwm_Edit, *d_pwm_Edit, *Tu_Edit, *Ty_Edit, *TnumEdit, *TrefEdit;
  QLabel* TnumLabel;
  // --- 8. Files, feed-forward ---
  QPushButton *LoadParButton, *SaveParButton, *StartLogButton, *LoadStepTestButton, *SaveStepTestButton;
  QLineEdit* LogFilenameEdit;
  QPushButton *k2Button, *krButton, *calibButton;
  QLineEdit *k2Edit, *krEdit;
  // --- 9. Step test and tuning ---
  QLabel *lev1Label, *lev2Label, *teststepLabel, *Label1, *c_h_Label, *Label2, *c_K_Label, *sigLabel,
      *a_load_Label;
  QLineEdit *lev1Edit, *lev2Edit, *stepEdit, *c_h_Edit, *b_l_Edit, *c_K_Edit, *sigEdit, *a_load_Edit,
      *f_aggr_Edit, *a_d_Edit, *e_d_Edit;
  QPushButton *Kc_appr_Button, *StartTestButton, *StopTestButton, *ReCalcButton, *Approx2_Button,
      *f_aggr_Button, *aed_Button;
  QPlainTextEdit* Memo1;
  QCheckBox* auto_a_loadCheckBox;
  // --- 10. Timers and menus ---
  SampleTimer* Timer1;
  QTimer* Timer2;
  QTimer* PID_Bar;
  QTimer* BoardWatch = nullptr;  // a few times a second: is the board still there?
  QMenu *PIDcolorMenu, *zPlotMenu, *PlotXMenu;
  // --- 11. Judging a tuning (Unit1Judge.cpp) ---
  // Pop-up of the step-test box: "Compare tuning rules…", "Show step test…";
  // pop-up of the chart: "Save chart as PNG…", "Save chart as SVG…", and
  // the choice of the figure for a report (white paper, twice the pixels).
  QMenu *StepBoxMenu, *ChartMenu;
  QAction *CompareRulesAction, *ShowStepTestAction, *SaveChartAction, *SaveChartSvgAction;
  QAction* ReportChartAction = nullptr;
  RulesDialog* RulesDlg = nullptr;        // non-modal, made at the first use
  StepTestDialog* StepTestDlg = nullptr;  // non-modal, made at the first use
  // --- 12. Relay experiment (Unit1Relay.cpp) ---
  // "Relay experiment…" in the step-test box's pop-up opens its non-modal
  // dialog; RelayWatch brings the cycles to it while it is open.
  QAction* RelayAction = nullptr;
  RelayDialog* RelayDlg = nullptr;
  QTimer* RelayWatch = nullptr;
  // --- 13. Identification (Unit1Identify.cpp) ---
  // "Identify…" in the step-test box's pop-up opens its non-modal dialog.
  QAction* IdentifyAction = nullptr;
  IdentifyDialog* IdentifyDlg = nullptr;
  // --- 14. A process file of an exercise (Unit1Process.cpp) ---
  // The pop-up of "Load Pars", "Save Pars" and "Simu": "Load process…" runs
  // the simulation on a process file with its settings hidden from every
  // text; "Unload process" returns to the process open before it.
  QMenu* ProcessMenu = nullptr;
  QAction *LoadProcessAction = nullptr, *UnloadProcessAction = nullptr;
  // The loaded process file's full name; empty while none is loaded.
  QString LoadedProcessFile() const { return loaded_process_ ? loaded_process_->path : QString(); }

  // --- 15. Process kind (Unit1ProcessKind.cpp) ---
  // "kind" in the process group opens the non-modal "Process kind" dialog.
  QPushButton* ProcessKindButton = nullptr;
  ProcessKindDialog* ProcessKindDlg = nullptr;

 public slots:
  // Runs one tick now, on this thread, and shows it at once: the seam through
  // which tests drive the loop tick by tick.
  void Timer1Timer();
  void Timer2Timer();
  void PID_BarTimer();
  void InitEditDblClick();
  void CheckBoardStatus();  // InitEdit follows a board lost since it opened
  void refBar1MouseDown(int y);
  void PIDbarButtonClick();
  void PlotOnOffClick();
  void OneShotClick();
  void tzeroButtonClick();
  void tscaleButtonClick();
  void PlotX_labelClick();
  void zLabelClick();
  void P_plotClick();
  void I_plotClick();
  void D_plotClick();

  // Parameter entry: each returns false when its field did not parse (the
  // message has been shown and nothing of that parameter changed).
  bool refButtonClick();
  bool loadButtonClick();
  bool KButtonClick();
  bool TiButtonClick();
  bool TdButtonClick();
  bool NButtonClick();
  bool hButtonClick();
  bool ToButtonClick();
  bool k2ButtonClick();
  bool krButtonClick();
  bool Ty_ButtonClick();
  bool Tu_ButtonClick();
  bool kmButtonClick();
  bool T1ButtonClick();
  bool T2ButtonClick();
  bool tauButtonClick();
  bool SigmaButtonClick();
  bool quantButtonClick();
  bool N_pwm_ButtonClick();
  bool d_pwm_ButtonClick();
  void SetParamButtonClick();
  void SetProcParButtonClick();

  // Mode switches
  void resetButtonClick();
  void AWButtonClick();
  void AWClick();
  void IntegButtonClick();
  void AutoRefBoxClick(bool checked);
  void SimuBoxClick(bool checked);
  void ManualBoxClick(bool checked);
  void uButtonClick();
  void PWMBoxClick(bool checked);
  void calibButtonClick();

  // Colour menu
  void ResetPIDcolorsClick();

  // Parameter file and data log (Unit1Files.cpp)
  void SaveParButtonClick();
  void LoadParButtonClick();
  void StartLogButtonClick();

  // --- A process file of an exercise (Unit1Process.cpp) ---
  void LoadProcessClick();
  void UnloadProcessClick();

  // --- Step test and tuning (Unit1Tuning.cpp) ---
  void StartTestButtonClick();
  void StopTestButtonClick();
  void ReCalcButtonClick();
  void Kc_appr_ButtonClick();
  void f_aggr_ButtonClick();
  void aed_ButtonClick();
  void Approx2_ButtonClick();
  void CalcParamButtonClick();
  void TrefButtonClick();
  void SaveStepTestButtonClick();
  void LoadStepTestButtonClick();
  // --- end of step test and tuning ---

  // --- Judging a tuning (Unit1Judge.cpp) ---
  void CompareRulesClick();
  void ShowStepTestClick();
  // The chart as a figure with axes, legend and title (Unit1ChartFigure.cpp).
  void SaveChartClick();
  void SaveChartSvgClick();

  // --- Relay experiment (Unit1Relay.cpp) ---
  void RelayExperimentClick();
  void ProcessKindClick();
  void ProcessKindApply();
  void RelayStartClick();
  void RelayStopClick();
  // The experiment's cycles and, once it has ended, its result into the dialog.
  void RelayRefresh();
  // True, with the reason said, while the relay runs: a step test waits for its end.
  bool RefusedDuringRelay();

 public:
  // Shared window operations.
  void SetRefBar();
  void ApplyBarColors();
  void ClearChart();
  void UpdateVarList(const pidlab::ControllerState& s, const pidlab::TickValues& tv);
  // A read-out written by the tick; a text that did not change is not set again.
  void ShowReadOut(QLineEdit* field, const QString& text);
  // The lost-tick count of the variable list starts again from 0 (a new h,
  // a restarted time).
  void ClearMissedTicks();
  void ShowMissedLine(const QString& text);  // empty: no such line
  // Paints the window at the screen's pace, and the variable list cheaply.
  void PaceDisplay();
  void ShowValue(QLineEdit* field, double v);
  void RefreshParameterFields();
  // Each parameter field with the state value it shows when refreshed.
  std::vector<std::pair<QLineEdit*, double>> ParameterFieldValues() const;
  // Refreshes only the fields whose value differs from `before` (a load that
  // stopped part-way: what it applied is shown in black, the rest stays).
  void RefreshChangedFields(const std::vector<std::pair<QLineEdit*, double>>& before);
  bool ApplyControllerFields();
  bool ApplyProcessFields();
  // The 26 fields with change colouring.
  QList<QLineEdit*> ColouredFields() const;

  // A conversion or file message in a box with an OK button; the loop keeps
  // running. Tests replace it to read the message.
  virtual void ShowMessage(const QString& text);
  // The colour chooser, preset to a colour; nothing when cancelled. Tests replace it.
  virtual std::optional<QColor> ChooseColour(const QColor& preset);

  // The window's file dialogs. Each returns the chosen full file name, or an
  // empty text when cancelled; each remembers the name last chosen in it and
  // offers it next time. Until then a save dialog offers `suggested`, or its
  // own default name (pars.txt, steptest.txt). Tests replace them.
  enum class FileDialog {
    OpenDialog1,  // "Load Pars": title "Open File", text files, default extension txt
    SaveDialog1,  // "Save Pars" and "Start/Stop Log" share it
    OpenDialog2,  // "Load ST"
    SaveDialog2,  // "Save ST"
    OpenProcess,  // "Load process…": title "Load process", process files (*.process)
  };
  virtual QString AskFileName(FileDialog which, const QString& suggested = QString());
  // The save dialog for pictures, with a title and the file type's suffix
  // ("png", "svg"); the chosen name or an empty text. It offers the name
  // last chosen for the same kind of figure (`base`), else `base` with the
  // suffix. Tests replace it.
  virtual QString AskImageFileName(const QString& title, const QString& suffix,
                                   const QString& base = QString());

  // --- Help (Unit1Help.cpp, Unit1About.cpp) ---
  // F1 and "User guide" in the pop-up menus open the HTML guide (installed,
  // or the build tree's) in the desktop's browser, or in the program's own
  // help window when no browser opens; "About pidlab" shows the version,
  // licence, board driver and status, and scheduling.
  QAction *GuideAction, *AboutAction;
  void OpenGuide();
  QString AboutText() const;
  // The guide's page that exists, else the package's place of it. Tests
  // replace it.
  virtual QString GuideFile() const;
  // The help window, a rich-text browser on the guide's page and pictures.
  void ShowGuideWindow(const QString& file);
  QDialog* GuideWindow = nullptr;
  QTextBrowser* GuideBrowser = nullptr;
  // Hands a web address to the desktop's browser; false when none started
  // (a browser that fails later opens the help window too). Tests replace it.
  virtual bool OpenUrl(const QUrl& url);
  // The About box with an OK and a "User guide" button. Tests replace it.
  virtual void ShowAbout(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The step-test picture of a growing record and the measured response are
  // redrawn at most this often, ms: analysing a long record every frame
  // would cost the window its pace. Tests set 0.
  qint64 judge_refresh_ms_ = 250;

 private:
  // The window's side of the hand-over (Unit1Loop.cpp): takes what the ticks
  // left, with the loop held, then shows it.
  void TakeFromLoop();
  void ShowTaken();
  void HoldAfterCatchingUp();  // the first LoopHold's lock
  // A few values of the loop's state, copied with the loop held only for the copy.
  void CopyFromLoop(const std::function<void(const pidlab::ControllerState&)>& copy);
  void OnLoopWake();
  bool TakeAndShow();  // false: nothing new
  void StartLoop();
  void ShowScheduling();

  void BuildLayout();
  void BuildMenus();
  void BuildColourMenu();
  void WireControls();
  void WireHelp();  // tooltips, and Enter in a field presses its button
  void WireFieldColours();
  void WireFileControls();
  void WireTuningControls();
  void WireJudgeMenus();
  void WireRelayMenu();
  void WireIdentifyMenu();
  void WireProcessMenu();
  // A process file's settings into the loop, hidden; false (the message
  // shown, nothing changed) when the file cannot be read.
  bool LoadProcessFile(const QString& path);
  void HideProcess(const QString& path, const pidlab::ProcessSettings& p);
  // The process open before the load back into the loop, its fields editable.
  void RestoreOpenProcess();
  // The process group as the loaded process (or none) wants it.
  void ShowProcessGroup();
  QList<QLineEdit*> ProcessFields() const;
  struct LoadedProcess {
    QString path;
    pidlab::ProcessSettings settings;  // the file's, in force
    pidlab::ProcessSettings open;      // the process open before the load
    bool simulation_open = false;
  };
  std::optional<LoadedProcess> loaded_process_;  // the window's thread only
  void IdentifyClick();
  // "Use this model": k0, L (two-level) and T into the state, for the rules;
  // the step-test box keeps its lines.
  void UseIdentifiedModel(double k0, double L, double T, const QString& source);
  // The identified model in use, while the state still holds it; the rules
  // dialog names its source in the heading.
  struct ModelInUse {
    double k0 = 0, L = 0, T = 0;
    QString source;
    bool integrating = false;  // the rules that need a self-regulating process are left out
  };
  std::optional<ModelInUse> identified_;
  bool HoldsIdentifiedModel(const pidlab::ControllerState& s) const;
  // The loop's last ticks as the hand-over brought them, for "the loop's last
  // seconds"; at most kIdentifyTicks.
  static constexpr size_t kIdentifyTicks = 100000;
  std::deque<pidlab::TickSample> identify_ticks_;
  void KeepIdentifyTicks(const std::vector<pidlab::TickSample>& samples);
  // A chosen rule's K, Ti and Td into their fields in red, as every proposal.
  void ProposeRule(double K, double Ti, double Td);
  // The judging dialogs follow the model (Unit1Judge.cpp): after every
  // handler and every take, an open dialog whose model or record changed is
  // refilled, without taking the focus; the rules dialog is also given the
  // loop's measured response under the rule in force.
  void FollowModel(const pidlab::ControllerState& s, const std::vector<pidlab::TickSample>& samples = {});
  void FollowMeasured(const pidlab::ControllerState& s, const std::vector<pidlab::TickSample>& samples);
  void FillRules(const pidlab::ControllerState& s);
  // The window's picture-name dialog offering `base`, and its message box,
  // for the picture dialogs.
  AskImageName ImageNameAsker(const QString& base);
  TellMessage MessageTeller();
  // FollowModel on a copy of the state, taken with the loop held only for
  // the copy: the predictions take longer than a tick may wait.
  void FollowModelAfterHandler();
  std::unique_ptr<pidlab::ControllerState> judge_state_;  // that copy
  std::vector<double> rules_key_, step_key_;              // what the open dialogs were filled from
  QElapsedTimer step_refreshed_, measured_shown_;
  pidlab::MeasuredStep measured_;
  QString in_force_;  // the row whose settings the controller holds, as last shown
  void StartUp();
  void ShowSwitchLamps();
  std::optional<double> ReadReal(QLineEdit* field);
  std::optional<int32_t> ReadInteger(QLineEdit* field);
  bool ApplyReal(QLineEdit* field, void (*rule)(pidlab::ControllerState&, double),
                 double pidlab::ControllerState::*shown = nullptr);
  bool ApplyInteger(QLineEdit* field, void (*rule)(pidlab::ControllerState&, int32_t),
                    int32_t pidlab::ControllerState::*shown = nullptr);
  double DeadTimeShown() const;
  void ChooseColourFor(pidlab::Colour pidlab::ControllerState::*variable, void (TForm1::*shown)());
  void ShowZColour();
  void ShowWindowColour();

  // --- Step test and tuning, private part (Unit1Tuning.cpp) ---
  // The tuning rule on the stored model with the factors in their fields;
  // writes the proposal (or the box that refuses it).
  void ProposeTuning();
  // wn, zeta and alfa in that order; false when one did not parse.
  bool ReadDesignFields(double& wn, double& zeta, double& alfa);
  // --- end of step test and tuning, private part ---
  void SetTrace(ClickLabel* label, bool& flag, pidlab::Colour colour);
  // The chart as it stands, with the names, colours and parameters in force.
  pidlab::ChartFigure MakeChartFigure() const;
  void SetLampRunColour();

  std::unique_ptr<pidlab::ControllerState> state_;
  std::unique_ptr<pidlab::Board> board_;
  int32_t board_open_result_ = -1;  // of the last OpenBoard (Unit1Board.cpp)
  void OpenBoardAndShow(pidlab::OpenMode mode);
  std::unique_ptr<pidlab::StripChart> chart_;
  std::unique_ptr<pidlab::LoopShare> share_;
  std::unique_ptr<pidlab::WindowTickHooks> loop_hooks_;
  std::unique_ptr<pidlab::LoopThread> loop_;
  int hold_depth_ = 0;            // LoopHolds on this thread
  bool taking_ = false;           // a take is being shown
  pidlab::ControllerState view_;  // the state as the last taken tick left it
  pidlab::TickHandover taken_;    // what the last take brought
  QSocketNotifier* loop_wake_ = nullptr;
  QTimer* loop_frame_ = nullptr;  // re-arms the wake when no paint did
  FramePacer* pacer_ = nullptr;
  // The sampling timer's counts over the stretch the lost-tick line covers.
  pidlab::RecentTicks recent_ticks_;
  ProgramVariant variant_;
  char decimal_sep_ = '.';
  QColor last_chosen_colour_ = Qt::black;  // the chooser opens on the colour last chosen in it
  // The picture name last chosen for each kind of figure ("chart", "rules",
  // ...), offered next time for that kind only.
  QHash<QString, QString> image_names_;
  QString dialog_names_[5];                   // the name last chosen in each file dialog
  std::unique_ptr<pidlab::DataLogFile> log_;  // open between the two presses of "Start/Stop Log"
};
